// qingfeng-save run as a program: byte-exact round trips of hand-made files, clear refusals, exit codes.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "persistence/envelope.h"
#include "persistence/file_game_store.h"
#include "platform/files.h"
#include "platform/testing/fakes.h"

namespace qf {
namespace {

// A status of -1 stands for a run that gave no exit code. It matches none of the codes 0, 1 and 2
// that the tests expect, so such a run fails the check.
struct ToolRun {
  int status = -1;
  std::string out;  // standard output and error together
};

// Each test works in a fresh directory of its own and runs the tool as a separate process, so the
// two sides share nothing but files, the command line, the output and the exit code.
class SaveToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so it needs a writable buffer, and dir can
    // take the name only after the call.
    std::string tmpl = (std::filesystem::temp_directory_path() / "qf-savetool-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    // With an error_code, remove_all reports a failure there instead of throwing out of TearDown.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  std::string Path(const std::string& name) const { return dir + "/" + name; }
  // The stream is a temporary that is flushed and closed at the end of the statement, so the tool
  // started next finds the complete bytes. Binary mode keeps them unaltered.
  void Put(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  // A file that can't be opened gives an empty string, just as an empty file does; tests that care
  // about the difference check the exit status or the path first.
  std::string Get(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Runs the tool with `args` (already quoted where needed); stdout to `stdoutFile` when given.
  ToolRun Tool(const std::string& args, const std::string& stdoutFile = "") const {
    std::string cmd = std::string("'") + QF_SAVE_TOOL + "' " + args;
    // The order of redirections counts: 2>&1 follows the file redirection, so both streams land in
    // the file. In that case r.out stays empty, and a failure message has to be read back with
    // Get, as the round-trip test does for decode.
    cmd += stdoutFile.empty() ? " 2>&1" : " >'" + Path(stdoutFile) + "' 2>&1";
    ToolRun r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    // The pipe is read to its end before it is closed, since closing it early could stop a tool
    // that is still writing.
    const int st = ::pclose(p);
    // pclose returns a wait status, not the exit code itself, so it has to be unpacked; a process
    // ended by a signal has no exit code and gives -1.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
  }

  std::string dir;
};

TEST_F(SaveToolTest, HandMadeFilesRoundTripByteForByte) {
  // The text mixes an indented company with a world on one line and ends in a newline. A tool that
  // parsed and rewrote the JSON would be unlikely to keep this layout, so the comparisons below
  // show that the text passes through as bytes.
  const std::string json =
      "{\n  \"ver\": 61,\n  \"company\": {\n    \"name\": \"Blue Sky Ads 蓝天\",\n    \"money\": 16000\n  },\n"
      "  \"world\": {\"economy\": 13050},\n  \"day\": 3\n}\n";
  Put("game.json", json);
  ToolRun enc = Tool("encode '" + Path("game.json") + "' '" + Path("save.data") + "'");
  ASSERT_EQ(enc.status, 0) << enc.out;
  EXPECT_EQ(Get("save.data"), EncodeEnvelope(json));

  // Standard output goes to a file so that the decoded bytes can be compared exactly; an added
  // newline or a stray message would make the comparison fail.
  ToolRun dec = Tool("decode '" + Path("save.data") + "'", "decoded.json");
  ASSERT_EQ(dec.status, 0) << Get("decoded.json");
  EXPECT_EQ(Get("decoded.json"), json);
  ASSERT_EQ(Tool("encode '" + Path("decoded.json") + "' '" + Path("again.data") + "'").status, 0);
  EXPECT_EQ(Get("again.data"), Get("save.data"));

  ToolRun check = Tool("check '" + Path("save.data") + "'");
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_NE(check.out.find("a readable game record (version 61)"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("Blue Sky Ads 蓝天"), std::string::npos) << check.out;
}

TEST_F(SaveToolTest, TwentySixByteSettingsFile) {
  Put("config.data", EncodeEnvelope("{}"));
  // The JSON text takes 2 of the 26 bytes, which leaves 24 for the envelope around it.
  ASSERT_EQ(Get("config.data").size(), 26u);
  ToolRun dec = Tool("decode '" + Path("config.data") + "'", "out.json");
  EXPECT_EQ(dec.status, 0);
  EXPECT_EQ(Get("out.json"), "{}");
  ToolRun check = Tool("check '" + Path("config.data") + "'");
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_NE(check.out.find("a readable settings record"), std::string::npos) << check.out;
  // Without a telling name or members, "{}" is no record of either kind.
  Put("mystery.bin", EncodeEnvelope("{}"));
  // The bytes equal those of config.data, which was accepted above, so the file name alone makes
  // the difference between exit code 0 and 1.
  ToolRun other = Tool("check '" + Path("mystery.bin") + "'");
  EXPECT_EQ(other.status, 1);
  EXPECT_NE(other.out.find("neither a game record nor a settings record"), std::string::npos) << other.out;
}

TEST_F(SaveToolTest, SealedTokenStaysSealed) {
  // The store writes through real files because the tool must open the result. The credential
  // store lives only in this process's memory, so the tool has to handle the sealed token without
  // it.
  StdFiles files(dir);
  testing::MemoryCredentialStore credentials;
  testing::CapturedLog log;
  FileGameStore store(files, credentials, log);
  ConfigData c;
  c.userToken = "tok-tool-secret-99";
  c.userID = 5;
  ASSERT_TRUE(store.WriteConfig(c, false, nullptr));
  ToolRun dec = Tool("decode '" + Path("config.data") + "'", "config.json");
  ASSERT_EQ(dec.status, 0);
  const std::string text = Get("config.json");
  EXPECT_NE(text.find("\"userToken\":\"sealed:v1:"), std::string::npos) << text;
  EXPECT_EQ(text.find("tok-tool-secret-99"), std::string::npos);
  // Encoding the decoded text again must give the same file, which shows that the tool carries the
  // sealed text along unchanged.
  ASSERT_EQ(Tool("encode '" + Path("config.json") + "' '" + Path("config2.data") + "'").status, 0);
  EXPECT_EQ(Get("config2.data"), Get("config.data"));
  ToolRun check = Tool("check '" + Path("config.data") + "'");
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_NE(check.out.find("account token sealed"), std::string::npos) << check.out;
}

TEST_F(SaveToolTest, DamagedFilesAreRefusedWithAReason) {
  const std::string good = EncodeEnvelope(R"({"company":{"name":"A"},"world":{}})");
  // The name belongs to the case because it helps decide whether the bytes are checked as a game
  // or as settings.
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;
  };
  // The first two cases damage the envelope by cutting 5 bytes off or adding 1. The next three
  // have a sound envelope but a member of the wrong type or a missing company, and the last file
  // has no bytes at all.
  const Case cases[] = {
      {"save.data", good.substr(0, good.size() - 5), "runs past the end of the file"},
      {"save.data", good + "!", "1 unexpected bytes after the message end"},
      {"save.data", EncodeEnvelope(R"({"company":{"money":1.5},"world":{}})"), "member 'money' of company"},
      {"save.data", EncodeEnvelope(R"({"day":1})"), "the game record has no company"},
      {"config.data", EncodeEnvelope(R"({"language":"en"})"), "member 'language' of the settings record"},
      {"save.data", "", "the file is empty"},
  };
  for (const Case& c : cases) {
    // Opening the stream for output truncates the file, so a case that reuses save.data leaves
    // nothing of the one before.
    Put(c.name, c.bytes);
    ToolRun check = Tool("check '" + Path(c.name) + "'");
    EXPECT_EQ(check.status, 1) << c.reason;
    EXPECT_NE(check.out.find(c.reason), std::string::npos) << check.out;
  }
  Put("broken.data", good.substr(0, 20));
  ToolRun dec = Tool("decode '" + Path("broken.data") + "'");
  EXPECT_EQ(dec.status, 1);
  EXPECT_NE(dec.out.find("truncated inside the string record"), std::string::npos) << dec.out;
}

TEST_F(SaveToolTest, UsageErrorsAndUnwritableText) {
  // Exit code 2 means the command line was wrong, whatever the files hold; 1 means the command was
  // understood but its input was refused.
  EXPECT_EQ(Tool("").status, 2);
  ToolRun unknown = Tool("explode x");
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.out.find("unknown command 'explode'"), std::string::npos);
  EXPECT_NE(unknown.out.find("usage:"), std::string::npos);
  EXPECT_EQ(Tool("decode").status, 2);
  EXPECT_EQ(Tool("encode only-one").status, 2);
  EXPECT_EQ(Tool("check a b").status, 2);
  ToolRun missing = Tool("check '" + Path("nothing.data") + "'");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.out.find("no such file"), std::string::npos);

  // The byte 0xFF cannot occur anywhere in valid UTF-8, so this text must be refused.
  Put("bad.json", "{\"name\":\"\xFF\"}");
  ToolRun enc = Tool("encode '" + Path("bad.json") + "' '" + Path("out.data") + "'");
  EXPECT_EQ(enc.status, 1);
  EXPECT_NE(enc.out.find("not valid UTF-8"), std::string::npos);
  // A refused encode must not leave an output file behind.
  EXPECT_FALSE(std::filesystem::exists(Path("out.data")));
}

TEST_F(SaveToolTest, DeepHugeAndSpecialInputsExitOneWithAReason) {
  // The 130,000 nested arrays go far past the limit of 128 levels. A reader that recursed without
  // a limit could run out of stack and die by a signal, which would not give the expected exit
  // code 1.
  const std::string deep = "{\"a\":" + std::string(130'000, '[') + std::string(130'000, ']') + ",\"b\":1}";
  Put("deep.data", EncodeEnvelope(deep));
  Put("save.data", EncodeEnvelope(deep));
  Put("deep.json", deep);
  {
    const int fd = ::open(Path("huge.data").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // Extending the empty file with ftruncate sets its size without writing data. Twice
    // kMaxFileBytes is the 33554432 bytes named in the message below, so the limit itself is
    // 16777216.
    ASSERT_EQ(::ftruncate(fd, off_t(kMaxFileBytes) * 2), 0);
    ::close(fd);
  }
  // Nobody writes to this pipe, so a plain blocking open for reading would wait forever and hang
  // the test; the tool has to look at the kind of file first.
  ASSERT_EQ(::mkfifo(Path("fifo.data").c_str(), 0600), 0);
  std::filesystem::create_directory(Path("dir.data"));
  struct Case {
    const char* args;
    const char* reason;
  };
  const Case cases[] = {
      {"check deep.data", "nests objects and arrays deeper than 128 levels"},
      {"check save.data", "nests objects and arrays deeper than 128 levels"},
      {"encode deep.json out.data", "warning: the game will not read this text: the text nests objects"},
      {"check huge.data", "it is too large (33554432 bytes"},
      {"decode huge.data", "it is too large"},
      {"check fifo.data", "it is a named pipe (FIFO), not a file"},
      {"decode fifo.data", "it is a named pipe (FIFO), not a file"},
      {"check dir.data", "it is a directory, not a file"},
  };
  for (const Case& c : cases) {
    std::string args = c.args;
    // The cases hold bare names, which become quoted full paths here. Each name is searched for
    // once, so a path already put in is not expanded again; "encode deep.json out.data" gets two
    // replacements.
    for (const char* name : {"deep.data", "save.data", "deep.json", "out.data", "huge.data", "fifo.data", "dir.data"}) {
      const auto at = args.find(name);
      if (at != std::string::npos) args.replace(at, std::strlen(name), "'" + Path(name) + "'");
    }
    ToolRun run = Tool(args);
    // Searching with rfind from position 0 tests for a prefix. The encode case only warns and
    // still exits 0, while every check and decode case here exits 1.
    EXPECT_EQ(run.status, std::string(c.args).rfind("encode", 0) == 0 ? 0 : 1) << c.args << ": " << run.out;
    EXPECT_NE(run.out.find(c.reason), std::string::npos) << c.args << ": " << run.out;
  }
}

}  // namespace
}  // namespace qf
