// The game store on files: "save.data" and "config.data" in the persistent data directory.
#pragma once

#include <optional>

#include <string>

#include "core/game_store.h"
#include "core/save_data.h"
#include "persistence/token_seal.h"

namespace qf {

class CredentialStore;
class Files;
class Log;

class FileGameStore final : public GameStore {
 public:
  FileGameStore(Files& files, CredentialStore& credentials, Log& log);

  std::string DataDirectory() const override;
  bool EnsureDataDirectory() override;
  bool ConfigExists() const override;
  // A sealed token is opened; one that cannot be opened (key lost) leaves the player signed out.
  ConfigLoad ReadConfig() override;
  // Renames "config.data" to the first free "config.data.broken-<n>" (n = 1, 2, ...).
  void SetAsideConfig() override;
  // The token is sealed on the way out; if it cannot be sealed it is left out, never written clear.
  bool WriteConfig(const ConfigData& config, bool indented, std::string* error) override;
  bool SaveExists() const override;
  SaveLoad ReadSave() override;
  bool WriteSave(const SaveData& save, bool indented, std::string* error) override;
  // Renames "save.data" to the first free "save.data.broken-<n>" (n = 1, 2, ...).
  std::string SetAsideSave() override;
  bool WriteSaveCopy(const SaveData& save, const std::string& suffix, std::string* error) override;

  std::string SavePath() const;
  std::string ConfigPath() const;

 private:
  // The JSON text of the file at `path`: nothing (and no reason) when the file is missing; nothing
  // with the reason when it cannot be read or is not the envelope.
  std::optional<std::string> ReadText(const std::string& path, std::string* reason) const;

  Files& files_;
  Log& log_;
  TokenSeal seal_;
};

// Whether a read game can be played: it needs its company and its market (a record that has never
// been set up holds neither). Gives the reason when not.
bool IsPlayableSave(const SaveData& save, std::string* why);

}  // namespace qf
