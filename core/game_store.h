// Where the game and the settings are kept; the file formats live behind this seam.
#pragma once

#include <memory>
#include <string>

#include "core/config_data.h"
#include "core/past_lives.h"

namespace qf {

class SaveData;

enum class LoadStatus { Missing, Ok, Unreadable };

// Why an unreadable file could not be read, as a player is told it (the technical reason is the
// `error` text, for the log).
enum class LoadFault {
  None,
  CannotOpen,  ///< the file could not be read at all (not an ordinary file, too large, no access)
  NotAGame,    ///< it is not a file of this game, or it was cut short
  Damaged,     ///< a file of this game whose record is broken or holds values a game cannot have
  Newer,       ///< a game saved by a later version of the game, which this one would partly lose
};

struct ConfigLoad {
  LoadStatus status = LoadStatus::Missing;
  ConfigData config;
  std::string error;  // why it could not be read
  // Read, but the stored sign-in could not be opened: the player is signed out; this says why.
  std::string signedOut;
  // The file is to be written again at once: a plain token to seal, or a sign-in to drop.
  bool rewrite = false;
};

struct SaveLoad {
  LoadStatus status = LoadStatus::Missing;
  std::unique_ptr<SaveData> save;
  std::string error;
  // The story the file holds: its own `story`, or for a file written before stories were named, a
  // name made from the file's text (the same for every read of the same file).
  std::string story;
  LoadFault fault = LoadFault::None;
};

class GameStore {
 public:
  virtual ~GameStore() = default;
  virtual std::string DataDirectory() const = 0;
  virtual bool EnsureDataDirectory() = 0;
  virtual bool ConfigExists() const = 0;
  virtual ConfigLoad ReadConfig() = 0;
  // An unreadable settings file is moved aside (kept for inspection) before factory settings are used.
  virtual void SetAsideConfig() = 0;
  virtual bool WriteConfig(const ConfigData& config, bool indented, std::string* error) = 0;
  virtual bool SaveExists() const = 0;
  virtual SaveLoad ReadSave() = 0;
  virtual bool WriteSave(const SaveData& save, bool indented, std::string* error) = 0;
  // The record of past lives, oldest first; an unreadable record reads as empty (and is kept aside).
  virtual std::vector<PastLife> ReadPastLives() { return {}; }
  virtual bool WritePastLives(const std::vector<PastLife>&, std::string*) { return true; }
  // An unreadable save is moved aside (kept for inspection) before a new game is written; gives
  // the kept copy's name, or "" when it could not be moved.
  virtual std::string SetAsideSave() = 0;
  // A name for a story that begins now, unlike any other; "" from a store that keeps no past lives.
  virtual std::string NewStoryName() { return {}; }
  // Writes `save` (atomically) beside the save file as "save.data<suffix>", replacing an older copy.
  virtual bool WriteSaveCopy(const SaveData& save, const std::string& suffix, std::string* error) = 0;
};

// Keeps nothing: for tools and tests that play without files.
class NullGameStore final : public GameStore {
 public:
  std::string DataDirectory() const override { return "."; }
  bool EnsureDataDirectory() override { return true; }
  bool ConfigExists() const override { return false; }
  ConfigLoad ReadConfig() override { return {}; }
  void SetAsideConfig() override {}
  bool WriteConfig(const ConfigData&, bool, std::string*) override { return true; }
  bool SaveExists() const override { return false; }
  SaveLoad ReadSave() override { return {}; }
  bool WriteSave(const SaveData&, bool, std::string*) override { return true; }
  std::string SetAsideSave() override { return {}; }
  bool WriteSaveCopy(const SaveData&, const std::string&, std::string*) override { return true; }
};

}  // namespace qf
