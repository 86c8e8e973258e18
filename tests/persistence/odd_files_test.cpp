// The files on a real disk: special files refused at once, huge files refused unread, symbolic links
// written through, a dangling link an unreadable save, leftovers of interrupted writes removed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/data_manager.h"
#include "core/save_data.h"
#include "core/support_manager.h"
#include "persistence/envelope.h"
#include "persistence/file_game_store.h"
#include "persistence/records_json.h"
#include "platform/files.h"
#include "platform/testing/fakes.h"
#include "tests/persistence/sample_game.h"
#include "tests/support/fake_platform.h"

namespace qf {
namespace {

namespace fs = std::filesystem;

// Runs StdFiles and FileGameStore against a real temporary directory instead of fakes. Each test
// puts something at or near save.data, builds a store over `dir`, and checks what ReadSave,
// WriteSave or DataManager::LoadSave makes of it. SetUp nests `dir` inside `root`, so that link
// targets can lie outside the game's directory and still go away in TearDown. The stores of a test
// share the fixture's credentials and log; tests that go through DataManager look at the fake
// platform's log instead.
class SpecialFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so the template has to be a mutable string that
    // outlives the call.
    std::string tmpl = (fs::temp_directory_path() / "qf-special-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root = tmpl;
    dir = root + "/data";
    fs::create_directories(dir);
  }
  void TearDown() override {
    // The error_code overload keeps a failed clean-up from throwing. remove_all deletes links
    // themselves and does not follow them, so a link to /dev/zero costs only the link.
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  std::string Save() const { return dir + "/save.data"; }
  // A file that cannot be opened gives an empty string, so a missing file shows up as a mismatch
  // in the caller's comparison.
  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Directory order is unspecified, hence the sort. Names that begin with a dot are listed too,
  // which is how leftover temporary files become visible.
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  std::string root;
  std::string dir;
  testing::MemoryCredentialStore credentials;
  testing::CapturedLog log;
};

TEST_F(SpecialFilesTest, WhatIsNoRegularFileIsRefusedAtOnceWithAReason) {
  // `make` gets the full path of the save and puts the odd thing there; `reason` is compared with
  // the whole error text, so a change of wording has to be made here as well.
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    const char* reason;
  };
  const Case cases[] = {
      {"directory", [](const std::string& p) { fs::create_directory(p); }, "save.data: it is a directory, not a file"},
      {"FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       "save.data: it is a named pipe (FIFO), not a file"},
      {"device", [](const std::string& p) { fs::create_symlink("/dev/zero", p); },
       "save.data: it is a device, not a file"},
      {"huge",
       [](const std::string& p) {
         const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT, 0600);
         ASSERT_GE(fd, 0);
         // One byte past the limit: 16 * 1024 * 1024 + 1 = 16777217, the size named in the
         // expected message.
         ASSERT_EQ(::ftruncate(fd, off_t(kMaxFileBytes) + 1), 0);  // sparse: nothing is really written
         ::close(fd);
       },
       "save.data: it is too large (16777217 bytes; no file of the game is larger than 16 MiB)"},
      {"dangling link", [](const std::string& p) { fs::create_symlink("gone/save.data", p); },
       "save.data: it is a symbolic link to \"gone/save.data\", which does not exist"},
      {"link loop", [](const std::string& p) { fs::create_symlink("save.data", p); },
       "save.data: it is a symbolic link that leads round in a loop"},
  };
  for (const Case& c : cases) {
    std::error_code ec;
    // Each case needs the name free again, whether the one before left a directory, a pipe or a
    // link.
    fs::remove_all(Save(), ec);
    c.make(Save());
    StdFiles files(dir);
    FileGameStore store(files, credentials, log);
    // Must hold for the dangling link and the loop too, where a check that follows links would
    // find nothing.
    EXPECT_TRUE(store.SaveExists()) << c.name << ": something is there, so no new game starts over it";
    // A plain blocking open of a FIFO without a writer would hang here, and /dev/zero never ends,
    // so the kind has to be found out before any reading.
    SaveLoad loaded = store.ReadSave();
    EXPECT_EQ(loaded.status, LoadStatus::Unreadable) << c.name;
    EXPECT_EQ(loaded.error, c.reason) << c.name;
  }
  // The limit itself is read.
  fs::remove(Save());
  StdFiles files(dir);
  // Exactly 16777216 bytes: the limit is inclusive. The content is no save, so it is read through
  // StdFiles and not through ReadSave.
  const std::string big(kMaxFileBytes, 'x');
  ASSERT_TRUE(files.WriteAtomic(Save(), big, nullptr));
  std::string error;
  auto back = files.Read(Save(), &error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->size(), kMaxFileBytes);
}

TEST_F(SpecialFilesTest, SymbolicLinkIsWrittenThroughToItsTarget) {
  fs::create_directories(root + "/elsewhere");
  const std::string target = root + "/elsewhere/my-game.data";
  fs::create_symlink("elsewhere/my-game.data", root + "/elsewhere-link");  // a link to a link
  // A relative target counts from the directory that holds the link. data/save.data leads to
  // root/elsewhere-link, and that to root/elsewhere/my-game.data.
  fs::create_symlink("../elsewhere-link", Save());
  StdFiles files(dir);
  FileGameStore store(files, credentials, log);
  EXPECT_TRUE(store.SaveExists());
  EXPECT_EQ(store.ReadSave().status, LoadStatus::Unreadable) << "dangling: the target is not there yet";

  auto game = testing::SampleGame(3);
  std::string error;
  // The first write goes through a link whose target is missing and has to create it; only the
  // directory of the target exists beforehand.
  ASSERT_TRUE(store.WriteSave(*game, false, &error)) << error;
  EXPECT_TRUE(fs::is_symlink(Save())) << "the link stays a link";
  EXPECT_EQ(fs::read_symlink(Save()), "../elsewhere-link");
  // Reads the target past the store, to prove where the bytes went. A failed decode becomes "?",
  // which can never equal the JSON.
  EXPECT_EQ(DecodeEnvelope(Slurp(target), nullptr).value_or("?"), SaveDataToJson(*game, JsonLayout::Compact));
  // The second write replaces a target that now exists; the changed day shows that the new content
  // is what is read back.
  game->day = 9;
  ASSERT_TRUE(store.WriteSave(*game, false, &error)) << error;
  SaveLoad loaded = store.ReadSave();
  ASSERT_EQ(loaded.status, LoadStatus::Ok) << loaded.error;
  EXPECT_EQ(loaded.save->day, 9);
  EXPECT_EQ(Names(), std::vector<std::string>{"save.data"}) << "no temporary file left beside the link";
  // A temporary file could just as well be left next to the target, so that directory is listed
  // too.
  std::vector<std::string> beside;
  for (const auto& e : fs::directory_iterator(root + "/elsewhere")) beside.push_back(e.path().filename().string());
  EXPECT_EQ(beside, std::vector<std::string>{"my-game.data"});
}

TEST_F(SpecialFilesTest, LeftoversOfInterruptedWritesAreRemovedAtStart) {
  // The first two names have the form of temporary files: a leading dot, the real name, ".tmp" and
  // six characters. The save and the unrelated file must survive.
  for (const char* name : {".save.data.tmpQ3x9Zk", ".config.data.tmpa1b2c3", "save.data", "notes.txt"})
    std::ofstream(dir + "/" + name) << "x";
  StdFiles files(dir);
  // No read or write follows, so the clean-up has to be done by the time the store is constructed.
  FileGameStore store(files, credentials, log);
  EXPECT_EQ(Names(), (std::vector<std::string>{"notes.txt", "save.data"}));
}

TEST_F(SpecialFilesTest, ContinueOverADanglingLinkSaysWhyAndStartsNoNewGame) {
  fs::create_symlink(root + "/unmounted/save.data", Save());
  StdFiles files(dir);
  FileGameStore store(files, credentials, log);
  testing::FakePlatform platform;
  SupportManager sm;
  // The real store is combined with the fake platform's other services, so the message, the log
  // and the scene can all be observed.
  DataManager dm(platform.ServicesWith(&store), "{}", "");
  dm.LoadSave();
  EXPECT_NE(sm.Top(), nullptr) << "the player is told";
  EXPECT_TRUE(platform.log.HasError("save.data: it is a symbolic link to"));
  EXPECT_NE(platform.host.scene, "Main");
  EXPECT_TRUE(fs::is_symlink(Save()));
  // Nothing may create the missing directory, or a later mount there would find a stray save in
  // its place.
  EXPECT_FALSE(fs::exists(root + "/unmounted"));
  EXPECT_EQ(Names(), std::vector<std::string>{"save.data"});
}

// Why a save cannot be loaded is told in the player's words (here the table's); the technical
// reason goes to the log only.
TEST_F(SpecialFilesTest, AnUnloadableSaveIsExplainedInThePlayersWords) {
  // `told` is what the player reads in place of {0}; `logged` is a piece of the technical reason
  // expected in the platform's log.
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    LoadFault fault;
    const char* told;
    const char* logged;
  };
  // The returned function keeps its own copy of the bytes, because the strings passed in below are
  // temporaries and the table calls it later.
  auto write = [](const std::string& bytes) {
    return [bytes](const std::string& p) { std::ofstream(p, std::ios::binary) << bytes; };
  };
  // A complete, valid save. Its first half keeps the header but announces more bytes than follow,
  // which is the "cut short" case.
  const std::string whole = EncodeEnvelope(SaveDataToJson(*testing::SampleGame(3), JsonLayout::Compact));
  const Case cases[] = {
      {"directory", [](const std::string& p) { fs::create_directory(p); }, LoadFault::CannotOpen, "cannot open",
       "it is a directory"},
      {"FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, LoadFault::CannotOpen,
       "cannot open", "named pipe"},
      {"text", write("hello"), LoadFault::NotAGame, "not a game", "serialization header"},
      {"cut short", write(whole.substr(0, whole.size() / 2)), LoadFault::NotAGame, "not a game",
       "runs past the end of the file"},
      {"wrong record", write(EncodeEnvelope(R"({"company": 12})")), LoadFault::Damaged, "damaged", "company"},
      {"no JSON", write(EncodeEnvelope("{{{")), LoadFault::Damaged, "damaged", "save.data: "},
      {"newer game", write(EncodeEnvelope(R"({"ver":71,"company":{"name":"A"},"world":{}})")), LoadFault::Newer,
       "newer", "version 71"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    fs::remove_all(Save(), ec);
    c.make(Save());
    StdFiles files(dir);
    FileGameStore store(files, credentials, log);
    // A new platform for each case, so that an error logged or a scene set by an earlier one
    // cannot satisfy the checks.
    testing::FakePlatform platform;
    SupportManager sm;
    DataManager dm(platform.ServicesWith(&store),
                   R"({"Save.loadFailInfo":"Not loaded. Reason: {0}","Save.faultCannotOpen":"cannot open",)"
                   R"("Save.faultNotAGame":"not a game","Save.faultDamaged":"damaged","Save.faultNewer":"newer"})",
                   "");
    EXPECT_EQ(store.ReadSave().fault, c.fault);
    dm.LoadSave();
    ASSERT_NE(sm.Top(), nullptr);
    // The fault picks the word and the word fills {0}: LoadFault::Newer gives "Not loaded. Reason:
    // newer".
    EXPECT_EQ(sm.Top()->info, std::string("Not loaded. Reason: ") + c.told);
    EXPECT_TRUE(platform.log.HasError(c.logged)) << "the technical reason, in the log";
    EXPECT_NE(platform.host.scene, "Main") << "no game started";
  }
}

}  // namespace
}  // namespace qf
