// Reading and crash-safe writing of the save and settings files.
#include "persistence/file_game_store.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <random>
#include <string_view>

#include "core/save_data.h"
#include "persistence/envelope.h"
#include "persistence/records_json.h"
#include "platform/files.h"
#include "platform/log.h"

namespace qf {

namespace {

// Keeps the save, the settings and the past lives as enveloped JSON files in one data directory.
// Reading goes from the file's bytes through DecodeEnvelope to a JSON parser, and an empty reason
// is how the read helpers tell a missing file from an unreadable one. Writing takes the opposite
// way and ends in WriteAtomic. The settings also pass their token through seal_, so that it is
// sealed on disk and open in memory. An unreadable save or settings file is set aside only when
// the caller asks, while damaged past lives are moved during the read itself.
constexpr const char* kSaveName = "save.data";
constexpr const char* kConfigName = "config.data";
constexpr const char* kPastLivesName = "lives.data";

JsonLayout LayoutOf(bool indented) { return indented ? JsonLayout::Indented : JsonLayout::Compact; }

// Whether `name` is the temporary file of an atomic write of `file` (".save.data.tmpAbc123").
bool IsTemporaryOf(std::string_view name, std::string_view file) {
  // Exactly six letters or digits must follow the prefix, so ".save.data.tmpAbc12" is left alone.
  // The size is compared first, which makes both substr calls stay inside the name.
  const std::string prefix = "." + std::string(file) + ".tmp";
  if (name.size() != prefix.size() + 6 || name.substr(0, prefix.size()) != prefix) return false;
  for (char c : name.substr(prefix.size()))
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// FNV-1a over the bytes, in hexadecimal.
std::string TextDigest(std::string_view text) {
  // ReadSave names a story by this digest when the save has no name of its own, so other constants
  // would give an unchanged file a different name.
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : text) h = (h ^ c) * 0x100000001b3ull;
  // Sixteen digits and the terminating zero fill the buffer exactly.
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
  return out;
}

}  // namespace

// Overwrites unsealed "userToken" values with asterisks in place and returns how many it changed;
// 0 means that the bytes are as they were. It searches the raw bytes instead of parsing them, so
// it also works on a file whose envelope or JSON can no longer be read.
std::size_t MaskPlainTokens(std::string& bytes) {
  static constexpr std::string_view kMember = "\"userToken\"";
  std::size_t masked = 0;
  const auto space = [&](std::size_t i) {
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\n' || bytes[i] == '\r')) ++i;
    return i;
  };
  for (std::size_t at = bytes.find(kMember); at != std::string::npos; at = bytes.find(kMember, at + 1)) {
    // The name counts only when a colon and an opening quote follow, with optional white space
    // between. Otherwise the search goes on one byte further.
    std::size_t i = space(at + kMember.size());
    if (i >= bytes.size() || bytes[i] != ':') continue;
    i = space(i + 1);
    if (i >= bytes.size() || bytes[i] != '"') continue;
    const std::size_t begin = ++i;
    // A backslash skips two bytes, so an escaped quote does not end the value. When the closing
    // quote is missing, everything to the end of the bytes belongs to the value.
    std::size_t end = begin;
    while (end < bytes.size() && bytes[end] != '"') end += bytes[end] == '\\' ? 2 : 1;
    // A backslash as the very last byte carries `end` one past the size, so it is pulled back
    // before the range is used.
    end = std::min(end, bytes.size());
    if (TokenSeal::IsSealed(std::string_view(bytes).substr(begin, end - begin)) || end == begin) continue;
    // Same length, so the envelope around the text stays exactly as it was.
    std::fill(bytes.begin() + std::ptrdiff_t(begin), bytes.begin() + std::ptrdiff_t(end), '*');
    ++masked;
  }
  return masked;
}

// The company is tested first, so a save that lacks both parts reports only the company. `why` may
// be null and is written only on failure.
bool IsPlayableSave(const SaveData& save, std::string* why) {
  const char* missing = !save.company ? "company" : !save.world ? "world" : nullptr;
  if (!missing) return true;
  if (why) *why = std::string("the game record has no ") + missing;
  return false;
}

// The clean-up runs before this object can write anything, so it cannot remove a temporary file of
// its own unfinished write.
FileGameStore::FileGameStore(Files& files, CredentialStore& credentials, Log& log)
    : files_(files), log_(log), seal_(credentials) {
  CleanUpDataDirectory();
}

void FileGameStore::CleanUpDataDirectory() {
  const std::string dir = DataDirectory();
  for (const std::string& name : files_.List(dir)) {
    const std::string path = dir + "/" + name;
    if (IsTemporaryOf(name, kSaveName) || IsTemporaryOf(name, kConfigName)) {
      if (files_.Remove(path)) log_.Debug("removed the temporary file of an interrupted write: " + path);
      continue;
    }
    // Settings kept aside by earlier builds may hold the token in the clear.
    if (name.rfind(std::string(kConfigName) + ".broken-", 0) == 0) {
      // A kept copy that cannot be read is passed over, and one with nothing to mask is not
      // written again.
      auto bytes = files_.Read(path, nullptr);
      if (bytes && MaskPlainTokens(*bytes) > 0) {
        std::string reason;
        if (!files_.WriteAtomic(path, *bytes, &reason))
          log_.Error("the account token in " + path + " could not be masked: " + reason);
      }
    }
  }
}

std::string FileGameStore::DataDirectory() const { return files_.DataDirectory(); }
std::string FileGameStore::SavePath() const { return DataDirectory() + "/" + kSaveName; }
std::string FileGameStore::ConfigPath() const { return DataDirectory() + "/" + kConfigName; }
std::string FileGameStore::PastLivesPath() const { return DataDirectory() + "/" + kPastLivesName; }

bool FileGameStore::EnsureDataDirectory() {
  const std::string dir = DataDirectory();
  if (files_.DirectoryExists(dir)) return true;
  if (files_.CreateDirectory(dir)) return true;
  log_.Error("could not create the data directory " + dir);
  return false;
}

bool FileGameStore::ConfigExists() const { return files_.Exists(ConfigPath()); }
bool FileGameStore::SaveExists() const { return files_.Exists(SavePath()); }

std::optional<std::string> FileGameStore::ReadText(const std::string& path, std::string* reason,
                                                   LoadFault* fault) const {
  return ReadRecordText(files_, path, reason, fault);
}

// There are three results: the text, nothing with an empty reason when no file exists, and nothing
// with a filled reason when the file cannot be used. `reason` must not be null, since it is
// cleared first; `fault` may be null and is set only on a failure.
std::optional<std::string> ReadRecordText(const Files& files, const std::string& path, std::string* reason,
                                          LoadFault* fault) {
  reason->clear();
  if (!files.Exists(path)) return std::nullopt;
  auto bytes = files.Read(path, reason);
  if (!bytes) {
    // The reason must not stay empty here, because callers would then take the file for a missing
    // one. The envelope failure below is treated the same way.
    if (reason->empty()) *reason = "the file could not be read";
    if (fault) *fault = LoadFault::CannotOpen;
    return std::nullopt;
  }
  auto text = DecodeEnvelope(*bytes, reason);
  if (!text && reason->empty()) *reason = "the file is not a record of this game";
  if (!text && fault) *fault = LoadFault::NotAGame;
  return text;
}

// Reads the settings without a store, so no clean-up runs and the token comes back as the file
// holds it, without being opened. A missing and an unreadable file both give nothing.
std::optional<ConfigData> PeekConfig(const Files& files) {
  std::string reason;
  const auto text = ReadRecordText(files, files.DataDirectory() + "/" + kConfigName, &reason);
  return text ? ConfigDataFromJson(*text, &reason) : std::nullopt;
}

// This does not write the file: `rewrite` tells the caller that the settings should be stored
// again. A missing file returns the result just as it was constructed.
ConfigLoad FileGameStore::ReadConfig() {
  ConfigLoad out;
  const std::string path = ConfigPath();
  // `out` is captured by reference, so it has to be moved explicitly to be returned without a
  // copy. Nothing may use it after this lambda has run.
  auto unreadable = [&](const std::string& reason) {
    out.status = LoadStatus::Unreadable;
    out.config = ConfigData();
    out.error = std::string(kConfigName) + ": " + reason;
    return std::move(out);
  };
  std::string reason;
  auto text = ReadText(path, &reason);
  if (!text) {
    if (reason.empty()) return out;  // Missing
    return unreadable(reason);
  }
  auto config = ConfigDataFromJson(*text, &reason);
  if (!config) return unreadable(reason);
  // Worked out before the token is opened, because the opened text then replaces the stored form.
  const bool plain = !config->userToken.empty() && !TokenSeal::IsSealed(config->userToken);
  auto token = seal_.Open(config->userToken, &reason);
  if (token) {
    config->userToken = std::move(*token);
    // Written before sealing existed: sealed by writing the file again at once.
    out.rewrite = plain;
  } else {
    // The rest of the settings stay good; the account is signed out as a refused sign-in would be,
    // and the file no longer holds a sign-in that cannot open.
    config->userToken.clear();
    config->username.clear();
    config->email.clear();
    config->point = 0;
    config->userID = 0;
    // The status still becomes Ok below, so this field is what tells the caller that the account
    // was dropped.
    out.signedOut = reason;
    out.rewrite = true;
    log_.Error("the account token in config.data cannot be used (" + reason + "); signed out");
  }
  out.status = LoadStatus::Ok;
  out.config = std::move(*config);
  return out;
}

void FileGameStore::SetAsideConfig() {
  const std::string path = ConfigPath();
  if (!files_.Exists(path)) return;
  if (const std::string aside = FreeBrokenPath(path); !aside.empty()) {
    // The kept copy never holds the token in the clear: a copy with it masked takes the place of
    // the file. What cannot be read is moved as it is, except a regular file too large to look at.
    std::string reason;
    auto bytes = files_.Read(path, &reason);
    bool kept = false;
    if (bytes && MaskPlainTokens(*bytes) > 0) {
      // The masked copy is written before the original is removed, so a failed write leaves the
      // original in place.
      kept = files_.WriteAtomic(aside, *bytes, &reason) && files_.Remove(path);
    } else if (!bytes && reason.rfind("it is too large", 0) == 0) {
      // This branch hangs on the opening words of the reason. If they change where the reason is
      // made, such a file is renamed with its contents unread instead of removed.
      if (files_.Remove(path)) log_.Error("the unreadable settings file was removed: " + reason);
      return;
    } else {
      kept = files_.Rename(path, aside);
    }
    if (kept) log_.Error("the unreadable settings file is kept as " + aside);
    else log_.Error("the unreadable settings file could not be moved to " + aside);
    return;
  }
  log_.Error("the unreadable settings file could not be kept: too many kept copies");
}

// Tries .broken-1 to .broken-999 and returns the first free name, so with 1 and 3 taken it gives
// 2. An empty result means that all are taken, and callers must test for it before renaming or
// writing.
std::string FileGameStore::FreeBrokenPath(const std::string& path) const {
  for (int n = 1; n < 1000; ++n) {
    std::string aside = path + ".broken-" + std::to_string(n);
    if (!files_.Exists(aside)) return aside;
  }
  return {};
}

// A token that cannot be sealed does not fail the write: the other settings are stored with an
// empty token, and the result depends only on the file write.
bool FileGameStore::WriteConfig(const ConfigData& config, bool indented, std::string* error) {
  // Sealing changes a copy, so the caller's settings keep the open token they need for requests.
  ConfigData stored = config;
  std::string reason;
  if (auto sealed = seal_.Seal(config.userToken, &reason)) {
    stored.userToken = std::move(*sealed);
  } else {
    stored.userToken.clear();
    log_.Error("the account token cannot be sealed (" + reason + "); it is not kept in config.data");
  }
  const std::string bytes = EncodeEnvelope(ConfigDataToJson(stored, LayoutOf(indented)));
  if (!files_.WriteAtomic(ConfigPath(), bytes, &reason)) {
    if (error) *error = std::string(kConfigName) + ": " + reason;
    return false;
  }
  return true;
}

// The checks run from file to envelope to JSON to playable content, and the save is handed out
// only when all of them pass.
SaveLoad FileGameStore::ReadSave() {
  SaveLoad out;
  const std::string path = SavePath();
  auto unreadable = [&](const std::string& reason) {
    out.status = LoadStatus::Unreadable;
    out.save.reset();
    out.error = std::string(kSaveName) + ": " + reason;
    return std::move(out);
  };
  std::string reason;
  auto text = ReadText(path, &reason, &out.fault);
  if (!text) {
    if (reason.empty()) return out;  // Missing
    return unreadable(reason);
  }
  bool newer = false;
  auto save = SaveDataFromJson(*text, &reason, &newer);
  // Set ahead of the two checks below so that either return carries it; success resets it to None
  // further down.
  out.fault = newer ? LoadFault::Newer : LoadFault::Damaged;
  if (!save) return unreadable(reason);
  if (!IsPlayableSave(*save, &reason)) return unreadable(reason);
  // A save without a story name gets "file-" and the digest of its text, so loading the same file
  // again gives the same name. This reads the save and must come before it is moved into the
  // result.
  out.story = save->story.empty() ? "file-" + TextDigest(*text) : save->story;
  out.fault = LoadFault::None;
  out.status = LoadStatus::Ok;
  out.save = std::move(save);
  return out;
}

bool FileGameStore::WriteSave(const SaveData& save, bool indented, std::string* error) {
  std::string reason;
  if (!files_.WriteAtomic(SavePath(), EncodeEnvelope(SaveDataToJson(save, LayoutOf(indented))), &reason)) {
    if (error) *error = std::string(kSaveName) + ": " + reason;
    return false;
  }
  return true;
}

// The caller gets an empty list both when there is no record and when it is damaged; only the
// second case renames the file.
std::vector<PastLife> FileGameStore::ReadPastLives() {
  const std::string path = PastLivesPath();
  std::string reason;
  auto text = ReadText(path, &reason);
  if (text) {
    if (auto lives = PastLivesFromJson(*text, &reason)) return std::move(*lives);
  }
  // A record whose envelope opened but whose JSON was refused comes here as well, with the
  // parser's reason.
  if (reason.empty()) return {};  // none yet
  // Keep the damaged record for inspection; the next ending starts a new one beside it.
  const std::string aside = FreeBrokenPath(path);
  if (!aside.empty() && files_.Rename(path, aside))
    log_.Error(std::string(kPastLivesName) + ": " + reason + "; kept as " + aside);
  return {};
}

// The list replaces the whole file, so the caller must pass the earlier lives along with the new
// one.
bool FileGameStore::WritePastLives(const std::vector<PastLife>& lives, std::string* error) {
  std::string reason;
  if (!files_.WriteAtomic(PastLivesPath(), EncodeEnvelope(PastLivesToJson(lives, JsonLayout::Compact)), &reason)) {
    if (error) *error = std::string(kPastLivesName) + ": " + reason;
    return false;
  }
  return true;
}

// An empty result means that the save was not moved and still stands under its own name, where the
// next write would replace it.
std::string FileGameStore::SetAsideSave() {
  const std::string path = SavePath();
  const std::string aside = FreeBrokenPath(path);
  if (aside.empty()) {
    log_.Error("the unreadable save could not be kept: too many kept copies");
    return {};
  }
  if (!files_.Rename(path, aside)) {
    log_.Error("the unreadable save could not be moved to " + aside);
    return {};
  }
  log_.Error("the unreadable save is kept as " + aside);
  // The 1 drops the slash after the directory, leaving a name such as "save.data.broken-1".
  return aside.substr(DataDirectory().size() + 1);  // the kept copy's name
}

std::string FileGameStore::NewStoryName() {
  // When it began and 64 bits from the system, so that two games begun in the same second differ.
  // Not a draw of the game: the shared random source is left alone.
  std::random_device device;
  const std::uint64_t bits = (std::uint64_t(device()) << 32) ^ std::uint64_t(device());
  // Two numbers of at most 16 digits, the dash and the terminating zero need 34 characters, so the
  // name always fits.
  char id[48];
  std::snprintf(id, sizeof id, "%llx-%016llx", static_cast<unsigned long long>(std::time(nullptr)),
                static_cast<unsigned long long>(bits));
  return id;
}

// The suffix is joined directly to "save.data" and has to bring its own separator: ".old" gives
// "save.data.old". An empty suffix would write over the save itself.
bool FileGameStore::WriteSaveCopy(const SaveData& save, const std::string& suffix, std::string* error) {
  std::string reason;
  const std::string name = std::string(kSaveName) + suffix;
  if (!files_.WriteAtomic(DataDirectory() + "/" + name, EncodeEnvelope(SaveDataToJson(save, JsonLayout::Compact)),
                          &reason)) {
    if (error) *error = name + ": " + reason;
    return false;
  }
  return true;
}

}  // namespace qf
