// A writer killed at any moment during repeated saves always leaves a save file that loads.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

#include "persistence/file_game_store.h"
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

TEST(CrashSafetyTest, KilledWriterLeavesALoadableSave) {
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  StdFiles files(dir.path);
  testing::MemoryCredentialStore credentials;
  NullLog log;
  FileGameStore store(files, credentials, log);
  auto game = testing::SampleGame(300);  // large enough that a write takes a while
  std::string error;
  ASSERT_TRUE(store.WriteSave(*game, true, &error)) << error;

  std::mt19937 gen(12345);
  for (int round = 0; round < 8; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Saves without end, each one different, until killed.
      for (int day = 1;; ++day) {
        game->day = 1 + day % 30;
        game->company->money = 16000 + day;
        store.WriteSave(*game, day % 2 == 0, nullptr);
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(500, 25000)(gen)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer must have been killed mid-loop";

    SaveLoad loaded = store.ReadSave();
    ASSERT_EQ(loaded.status, LoadStatus::Ok) << "round " << round << ": " << loaded.error;
    EXPECT_EQ(loaded.save->employees.size(), 300u);
  }
  // The next start clears what the killed writes left behind.
  FileGameStore next(files, credentials, log);
  for (const auto& e : std::filesystem::directory_iterator(dir.path))
    EXPECT_EQ(e.path().filename().string(), "save.data") << "left over after the next start";
  EXPECT_EQ(next.ReadSave().status, LoadStatus::Ok);
}

}  // namespace
}  // namespace qf
