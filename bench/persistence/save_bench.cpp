// Benchmarks of a game with 500 employees and full histories: encode, write (memory and disk), read.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "persistence/envelope.h"
#include "persistence/file_game_store.h"
#include "persistence/records_json.h"
#include "platform/files.h"
#include "platform/testing/fakes.h"
#include "tests/persistence/sample_game.h"

namespace {

// Every benchmark here runs on a game of this size, so their times can be compared with one
// another.
constexpr int kStaff = 500;

// The game is built on the first call and kept until the process ends. Callers get a const
// reference, so they all measure the same unchanged data.
const qf::SaveData& BigGame() {
  static const auto game = qf::testing::SampleGame(kStaff);
  return *game;
}

// mkdtemp overwrites the six X characters in the string itself, so it needs the writable buffer
// and the returned text is the real directory name. The caller has to remove the directory.
std::string TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "qf-bench-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) std::abort();
  return tmpl;
}

void BM_EncodeSaveCompact(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    // Two steps are timed together: the game to JSON text, then the text into its envelope.
    std::string file = qf::EncodeEnvelope(qf::SaveDataToJson(BigGame(), qf::JsonLayout::Compact));
    bytes = file.size();
    benchmark::DoNotOptimize(file);
  }
  state.counters["file_bytes"] = double(bytes);
  // Each iteration encodes the same game, so the last size times the iteration count gives the
  // total for the throughput figure.
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
}
BENCHMARK(BM_EncodeSaveCompact)->Unit(benchmark::kMillisecond);

// Differs from the compact run only in the layout, so the gap in time and in file_bytes is the
// price of indentation.
void BM_EncodeSaveIndented(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string file = qf::EncodeEnvelope(qf::SaveDataToJson(BigGame(), qf::JsonLayout::Indented));
    bytes = file.size();
    benchmark::DoNotOptimize(file);
  }
  state.counters["file_bytes"] = double(bytes);
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
}
BENCHMARK(BM_EncodeSaveIndented)->Unit(benchmark::kMillisecond);

// The whole StoreSave path on the real file system: encode, temp file, fsync, rename, fsync dir.
void BM_WriteSaveToDisk(benchmark::State& state) {
  const std::string dir = TempDir();
  qf::StdFiles files(dir);
  qf::testing::MemoryCredentialStore credentials;
  qf::NullLog log;
  // The files, credentials and log are declared before the store and therefore outlive it.
  qf::FileGameStore store(files, credentials, log);
  for (auto _ : state) {
    if (!store.WriteSave(BigGame(), false, nullptr)) state.SkipWithError("write failed");
  }
  std::filesystem::remove_all(dir);
}
// Wall time is used because waiting for the disk takes no CPU time and would otherwise be left
// out.
BENCHMARK(BM_WriteSaveToDisk)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadSaveFromDisk(benchmark::State& state) {
  const std::string dir = TempDir();
  qf::StdFiles files(dir);
  qf::testing::MemoryCredentialStore credentials;
  qf::NullLog log;
  qf::FileGameStore store(files, credentials, log);
  // One save is written before the loop, so only reading it back is timed.
  if (!store.WriteSave(BigGame(), false, nullptr)) state.SkipWithError("write failed");
  for (auto _ : state) {
    qf::SaveLoad loaded = store.ReadSave();
    if (loaded.status != qf::LoadStatus::Ok) state.SkipWithError(loaded.error.c_str());
    benchmark::DoNotOptimize(loaded.save);
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ReadSaveFromDisk)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeSaveText(benchmark::State& state) {
  // The text is made once outside the loop and has no envelope, which leaves the JSON decoding
  // alone to be measured.
  const std::string text = qf::SaveDataToJson(BigGame(), qf::JsonLayout::Compact);
  for (auto _ : state) {
    std::string error;
    auto save = qf::SaveDataFromJson(text, &error);
    if (!save) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(save);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_DecodeSaveText)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
