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
  // Starts by cleaning up the data directory (CleanUpDataDirectory).
  FileGameStore(Files& files, CredentialStore& credentials, Log& log);

  // Removes the temporary files that writes cut short by a crash or a kill left behind, and masks
  // a plain token in settings files kept aside by earlier builds.
  void CleanUpDataDirectory();

  std::string DataDirectory() const override;
  bool EnsureDataDirectory() override;
  bool ConfigExists() const override;
  // A sealed token is opened; one that cannot be opened (key lost or damaged) signs the player out
  // (token, name, points and account id cleared; `signedOut` says why). Either that or a plain token
  // sets `rewrite`.
  ConfigLoad ReadConfig() override;
  // Renames "config.data" to the first free "config.data.broken-<n>" (n = 1, 2, ...); a plain
  // token in it is masked on the way (MaskPlainTokens).
  void SetAsideConfig() override;
  // The token is sealed on the way out; if it cannot be sealed it is left out, never written clear.
  bool WriteConfig(const ConfigData& config, bool indented, std::string* error) override;
  bool SaveExists() const override;
  SaveLoad ReadSave() override;
  bool WriteSave(const SaveData& save, bool indented, std::string* error) override;
  // Renames "save.data" to the first free "save.data.broken-<n>" (n = 1, 2, ...).
  std::string SetAsideSave() override;
  std::string NewStoryName() override;
  bool WriteSaveCopy(const SaveData& save, const std::string& suffix, std::string* error) override;

  // "lives.data": kept apart from the game, so it survives new games and cloud downloads.
  std::vector<PastLife> ReadPastLives() override;
  bool WritePastLives(const std::vector<PastLife>& lives, std::string* error) override;

  std::string SavePath() const;
  std::string PastLivesPath() const;
  std::string ConfigPath() const;

 private:
  // The first "<path>.broken-<n>" (n = 1, 2, ...) not taken yet; "" when 999 are.
  std::string FreeBrokenPath(const std::string& path) const;

  // The JSON text of the file at `path`: nothing (and no reason) when the file is missing; nothing
  // with the reason when it cannot be read or is not the envelope.
  std::optional<std::string> ReadText(const std::string& path, std::string* reason, LoadFault* fault = nullptr) const;

  Files& files_;
  Log& log_;
  TokenSeal seal_;
};

// The JSON text of a record file at `path`, read through Files::Read (which refuses, without
// waiting, anything but a regular file of sensible size) and the envelope: nothing (and no reason)
// when the file is missing; nothing with the reason when it cannot be read or is not the envelope.
std::optional<std::string> ReadRecordText(const Files& files, const std::string& path, std::string* reason,
                                          LoadFault* fault = nullptr);

// The settings in `files`' data directory as stored, the token still sealed, for what must be known
// before the game's services exist (the interface size); nothing when missing or unreadable (the
// game reports that itself once it runs).
std::optional<ConfigData> PeekConfig(const Files& files);

// Overwrites with '*' the value of every "userToken" member in `bytes` that is not sealed, keeping
// the length (an unreadable file is kept as it was, without the secret). Gives how many were masked.
std::size_t MaskPlainTokens(std::string& bytes);

// Whether a read game can be played: it needs its company and its market (a record that has never
// been set up holds neither). Gives the reason when not.
bool IsPlayableSave(const SaveData& save, std::string* why);

}  // namespace qf
