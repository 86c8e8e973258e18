// qingfeng-save: decode, encode and check "save.data" and "config.data" for players and support staff.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "persistence/envelope.h"
#include "persistence/file_game_store.h"
#include "persistence/records_json.h"
#include "persistence/token_seal.h"
#include "persistence/utf8.h"
#include "platform/files.h"

namespace {

// Exit codes for scripts: 1 means a file could not be handled, 2 that the arguments were wrong and
// no file was touched.
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

const char* const kUsageText =
    "usage: qingfeng-save decode FILE              print the JSON text held by a save or settings file\n"
    "       qingfeng-save encode JSON_FILE OUT_FILE  write JSON_FILE's text as is into a file of the game\n"
    "       qingfeng-save check FILE               say whether FILE is a readable game or settings record\n"
    "Sealed account tokens stay sealed: this tool never opens them.\n";

// Returns the exit code so that main can report and leave in one statement.
int Usage(const char* problem) {
  std::fprintf(stderr, "qingfeng-save: %s\n%s", problem, kUsageText);
  return kUsage;
}

// Goes to stderr, which keeps the standard output of decode free of anything but the JSON text.
int Fail(const std::string& file, const std::string& why) {
  std::fprintf(stderr, "%s: %s\n", file.c_str(), why.c_str());
  return kFailed;
}

// Unknown is the answer when neither the members nor the file's name decide.
enum class Kind { Unknown, Game, Settings };

// The names of a JSON object's own members, without building the tree; nothing for a text that is
// not an object or nests deeper than any record (the readers then say why).
struct TopLevelNames : nlohmann::json_sax<nlohmann::json> {
  std::set<std::string> names;
  // 0 outside the root, 1 directly inside it, one more for each nested object or array.
  std::size_t depth = 0;
  bool objectRoot = false;
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return Enter(true); }
  bool key(string_t& k) override {
    // In {"a":{"b":1}} the key "a" arrives at depth 1 and is kept, "b" at depth 2 and is not.
    if (depth == 1) names.insert(k);
    return true;
  }
  bool end_object() override { return Leave(); }
  bool start_array(std::size_t) override { return Enter(false); }
  bool end_array() override { return Leave(); }
  // Returning false ends the parse, and sax_parse then returns false as well.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
  // The root's type has to be noted before the depth goes up. The 129th level returns false, which
  // stops the parser there.
  bool Enter(bool object) {
    if (depth == 0) objectRoot = object;
    return ++depth <= 128;
  }
  bool Leave() {
    --depth;
    return true;
  }
};

// Which record a text holds: by its member names, and where they say nothing, by the file's name.
Kind KindOf(const std::string& path, std::string_view text) {
  const std::string name = std::filesystem::path(path).filename().string();
  Kind byName = Kind::Unknown;
  // Compares the beginning only, so a copy such as "save.data.bak" is still recognised.
  if (name.rfind("save.data", 0) == 0) byName = Kind::Game;
  if (name.rfind("config.data", 0) == 0) byName = Kind::Settings;
  TopLevelNames j;
  // A parse that breaks off falls back to the file's name, even if some member names were gathered
  // before it stopped.
  if (!nlohmann::json::sax_parse(text.begin(), text.end(), &j) || !j.objectRoot) return byName;
  auto any = [&](std::initializer_list<const char*> keys) {
    for (const char* k : keys)
      if (j.names.count(k)) return true;
    return false;
  };
  const bool game = any({"ver",        "applicant",     "employees", "companys",  "company",         "world",
                         "ageInit",    "age",           "bornDay",   "life",      "deadCount",       "day",
                         "month",      "year",          "history",   "medicine1", "recruitmentFair", "commonLoanTurn",
                         "commonLoan", "heartLoanTurn", "heartLoan", "tips"});
  const bool settings = any({"music", "sound", "language", "siteURL", "userToken", "username", "adLimit", "point",
                             "userID", "notice", "tipsActive", "adTip"});
  // One known name is enough, but the names must all point the same way: a text with both "ver"
  // and "music", or with neither kind of name, is judged by its file name.
  if (game && !settings) return Kind::Game;
  if (settings && !game) return Kind::Settings;
  return byName;
}

// Needs a valid `why` that comes in empty, since an empty reason after a failed read is how it
// knows to supply a general one.
std::optional<std::string> ReadFile(qf::Files& files, const std::string& path, std::string* why) {
  if (!files.Exists(path)) {
    *why = "no such file";
    return std::nullopt;
  }
  // Refuses a directory, FIFO, device or huge file at once, with the reason.
  auto bytes = files.Read(path, why);
  if (!bytes && why->empty()) *why = "the file could not be read";
  return bytes;
}

// Opens the envelope and prints what it holds without parsing it, so a text with broken JSON can
// still be taken out and looked at.
int Decode(qf::Files& files, const std::string& path) {
  std::string why;
  auto bytes = ReadFile(files, path, &why);
  if (!bytes) return Fail(path, why);
  auto text = qf::DecodeEnvelope(*bytes, &why);
  if (!text) return Fail(path, "not a readable file of the game: " + why);
  // Written by length, so a zero byte in the text does not cut it short.
  std::fwrite(text->data(), 1, text->size(), stdout);
  // Byte-exact when redirected (so encode gives the same file back); a tidy prompt on a terminal.
  if (::isatty(STDOUT_FILENO)) std::fputc('\n', stdout);
  // stdout is buffered, so a full disk may show only at the flush; the exit code then tells the
  // caller.
  return std::fflush(stdout) == 0 ? kOk : kFailed;
}

// Everything is checked before the write. Unreadable input or broken UTF-8 stops it; a text the
// game would refuse gives a warning and is still written.
int Encode(qf::Files& files, const std::string& jsonPath, const std::string& outPath) {
  std::string why;
  auto text = ReadFile(files, jsonPath, &why);
  if (!text) return Fail(jsonPath, why);
  std::size_t bad = 0;
  if (!qf::IsValidUtf8(*text, &bad))
    return Fail(jsonPath, "the text is not valid UTF-8 (at byte " + std::to_string(bad) + "); nothing written");
  // The text goes in as is, but a text the game would refuse is pointed out.
  const Kind kind = KindOf(outPath, *text);
  std::string reason;
  bool readable = true;
  if (kind == Kind::Settings) {
    readable = qf::ConfigDataFromJson(*text, &reason).has_value();
  } else {
    // A text of unknown kind has to pass the reader alone; the test for a playable save is for
    // texts known to be game records.
    auto save = qf::SaveDataFromJson(*text, &reason);
    readable = save && (kind == Kind::Unknown || qf::IsPlayableSave(*save, &reason));
  }
  if (!readable)
    std::fprintf(stderr, "%s: warning: the game will not read this text: %s\n", jsonPath.c_str(), reason.c_str());
  // Wraps the text as it was read, not a rewritten form of the parsed record, so unknown members
  // and spacing are kept.
  if (!files.WriteAtomic(outPath, qf::EncodeEnvelope(*text), &why)) return Fail(outPath, why);
  return kOk;
}

// Success comes from the two known kinds alone; every other way out goes through Fail with a
// reason.
int Check(qf::Files& files, const std::string& path) {
  std::string why;
  auto bytes = ReadFile(files, path, &why);
  if (!bytes) return Fail(path, why);
  auto text = qf::DecodeEnvelope(*bytes, &why);
  if (!text) return Fail(path, "not readable: " + why);
  switch (KindOf(path, *text)) {
    case Kind::Game: {
      auto save = qf::SaveDataFromJson(*text, &why);
      // The order matters: the second test needs a parsed save, and the company is dereferenced
      // below only after both have passed. Each leaves its reason in `why`.
      if (!save || !qf::IsPlayableSave(*save, &why)) return Fail(path, "not a readable game record: " + why);
      std::printf(
          "%s: a readable game record (version %d): year %d, month %d, day %d; company \"%s\", %zu staff, "
          "%zu applicants\n",
          path.c_str(), save->ver, save->year, save->month, save->day, save->company->name.c_str(),
          save->employees.size(), save->applicant.size());
      return kOk;
    }
    case Kind::Settings: {
      auto config = qf::ConfigDataFromJson(*text, &why);
      if (!config) return Fail(path, "not a readable settings record: " + why);
      // Tells the state of the token and never prints the token itself.
      const char* token = config->userToken.empty()                    ? "none"
                          : qf::TokenSeal::IsSealed(config->userToken) ? "sealed"
                                                                       : "plain (sealed by the game's next write)";
      std::printf("%s: a readable settings record: language %d, account %d, account token %s\n", path.c_str(),
                  config->language, config->userID, token);
      return kOk;
    }
    case Kind::Unknown: {
      // A text that no reader takes (malformed, nested too deep) is refused with the reader's reason.
      if (!qf::SaveDataFromJson(*text, &why)) return Fail(path, "not a readable record of the game: " + why);
      break;
    }
  }
  return Fail(path, "the text holds neither a game record nor a settings record of this game");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage("no command given");
  const std::string command = argv[1];
  qf::StdFiles files(".");
  if (command == "decode") {
    // argc counts the program and the command too, so one FILE makes 3 and the two files of encode
    // make 4.
    if (argc != 3) return Usage("decode takes one FILE");
    return Decode(files, argv[2]);
  }
  if (command == "encode") {
    if (argc != 4) return Usage("encode takes JSON_FILE and OUT_FILE");
    return Encode(files, argv[2], argv[3]);
  }
  if (command == "check") {
    if (argc != 3) return Usage("check takes one FILE");
    return Check(files, argv[2]);
  }
  // Help that was asked for goes to stdout and succeeds, while Usage writes to stderr and returns
  // 2.
  if (command == "-h" || command == "--help" || command == "help") {
    std::fputs(kUsageText, stdout);
    return kOk;
  }
  // The joined string lives until the end of this statement, so its c_str() holds for the whole
  // call.
  return Usage(("unknown command '" + command + "'").c_str());
}
