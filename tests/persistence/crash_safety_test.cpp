// A writer killed at any moment of a save always leaves a save file that loads.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "persistence/envelope.h"
#include "persistence/file_game_store.h"
#include "persistence/records_json.h"
#include "platform/files.h"
#include "platform/testing/fakes.h"
#include "tests/persistence/sample_game.h"

namespace qf {
namespace {

struct TempDir {
  std::string path;
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qf-crash-XXXXXX").string();
    if (::mkdtemp(tmpl.data())) path = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};

// The writer is stopped at every step of one save's bytes: a file-size limit makes the kernel kill
// it with SIGXFSZ when its write reaches byte `limit`, so each round dies at a chosen offset.
TEST(CrashSafetyTest, WriterKilledAtAnyByteLeavesTheOldOrTheNewGame) {
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  StdFiles files(dir.path);
  testing::MemoryCredentialStore credentials;
  NullLog log;
  FileGameStore store(files, credentials, log);
  auto game = testing::SampleGame(60);
  std::string error;
  ASSERT_TRUE(store.WriteSave(*game, true, &error)) << error;
  const std::string oldText = SaveDataToJson(*game, JsonLayout::Compact);
  game->day = 29;
  game->company->money = 777777;
  const std::string newText = SaveDataToJson(*game, JsonLayout::Compact);
  const std::size_t size = EncodeEnvelope(SaveDataToJson(*game, JsonLayout::Indented)).size();

  std::vector<std::size_t> limits = {0, 1, 2, 16, 17, size / 2, size - 2, size - 1};
  for (std::size_t at = 64; at < size; at += size / 40) limits.push_back(at);
  for (const std::size_t limit : limits) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const rlimit none{0, 0};
      ::setrlimit(RLIMIT_CORE, &none);
      const rlimit fileSize{rlim_t(limit), rlim_t(limit)};
      ::setrlimit(RLIMIT_FSIZE, &fileSize);
      store.WriteSave(*game, true, nullptr);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the writer must die at byte " << limit;

    SaveLoad loaded = store.ReadSave();
    ASSERT_EQ(loaded.status, LoadStatus::Ok) << "killed at byte " << limit << " of " << size << ": " << loaded.error;
    EXPECT_EQ(SaveDataToJson(*loaded.save, JsonLayout::Compact), oldText) << "killed at byte " << limit;
  }

  // Not killed: the new game is in place.
  ASSERT_TRUE(store.WriteSave(*game, true, &error)) << error;
  SaveLoad loaded = store.ReadSave();
  ASSERT_EQ(loaded.status, LoadStatus::Ok) << loaded.error;
  EXPECT_EQ(SaveDataToJson(*loaded.save, JsonLayout::Compact), newText);
  // The next start clears what the killed writes left behind.
  FileGameStore next(files, credentials, log);
  for (const auto& e : std::filesystem::directory_iterator(dir.path))
    EXPECT_EQ(e.path().filename().string(), "save.data") << "left over after the next start";
  EXPECT_EQ(next.ReadSave().status, LoadStatus::Ok);
}

}  // namespace
}  // namespace qf
