// Test doubles for the platform seams: scripted random source, captured log, manual host,
// in-memory files, fixed clock, in-memory credential store, recorded analytics.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/analytics.h"
#include "platform/clock.h"
#include "platform/credential_store.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/log.h"
#include "platform/random.h"

namespace qf::testing {

// Forces draws in order. Each scripted entry answers the next draw of its kind; when the
// script runs dry, a seeded generator answers (or, in strict mode, the test fails loudly).
class ScriptedRandom final : public Random {
 public:
  // The seed is fixed by default, so unscripted draws repeat from run to run.
  explicit ScriptedRandom(std::uint64_t seed = 1) : fallback_(seed) {}
  // Scripted values are returned as they are, without a check against the range asked for: after
  // PushInt(9), Range(0, 3) gives 9. Whole and real numbers wait in separate queues, so their
  // order relative to each other is not kept.
  void PushInt(int v) { ints_.push_back(v); }
  void PushInts(std::initializer_list<int> vs) { ints_.insert(ints_.end(), vs); }
  void PushReal(float v) { reals_.push_back(v); }
  void PushReals(std::initializer_list<float> vs) { reals_.insert(reals_.end(), vs); }
  void SetStrict(bool strict) { strict_ = strict; }
  std::size_t PendingInts() const { return ints_.size(); }
  std::size_t PendingReals() const { return reals_.size(); }
  int IntDraws() const { return intDraws_; }
  int RealDraws() const { return realDraws_; }
  // Every whole-number draw as (a, b), in order, for checking the draw sequence.
  const std::vector<std::pair<int, int>>& IntCalls() const { return intCalls_; }

  // The draw is counted and recorded before it is answered, so one that throws in strict mode
  // still shows up in IntDraws and IntCalls.
  int Range(int a, int b) override {
    ++intDraws_;
    intCalls_.emplace_back(a, b);
    if (!ints_.empty()) {
      int v = ints_.front();
      ints_.pop_front();
      return v;
    }
    if (strict_) throw std::logic_error("unscripted whole-number draw");
    // The fallback advances on unscripted draws only. After PushInts({4, 5}), the third call gets
    // the first number of the seeded sequence.
    return fallback_.Range(a, b);
  }
  float RangeF(float a, float b) override {
    ++realDraws_;
    if (!reals_.empty()) {
      float v = reals_.front();
      reals_.pop_front();
      return v;
    }
    if (strict_) throw std::logic_error("unscripted real draw");
    return fallback_.RangeF(a, b);
  }

 private:
  // Serves both kinds of draw from one state, so an extra unscripted real draw also shifts the
  // whole numbers that follow.
  DefaultRandom fallback_;
  std::deque<int> ints_;
  std::deque<float> reals_;
  bool strict_ = false;
  int intDraws_ = 0;
  int realDraws_ = 0;
  std::vector<std::pair<int, int>> intCalls_;
};

// Keeps a copy of each message, split by level and in the order logged. Order between the two
// levels is not recorded.
class CapturedLog final : public Log {
 public:
  void Debug(std::string_view text) override { debug.emplace_back(text); }
  void Error(std::string_view text) override { errors.emplace_back(text); }
  // Reports debug output as on, so code that asks before building a debug message does build it.
  bool DebugEnabled() const override { return true; }
  // Matches a substring, case-sensitively. An empty needle matches as soon as one error was
  // logged, and fails on an empty list.
  bool HasError(std::string_view needle) const {
    for (auto& e : errors)
      if (e.find(needle) != std::string::npos) return true;
    return false;
  }
  bool HasDebug(std::string_view needle) const {
    for (auto& e : debug)
      if (e.find(needle) != std::string::npos) return true;
    return false;
  }
  bool Contains(std::string_view needle) const { return HasError(needle) || HasDebug(needle); }
  void Clear() {
    debug.clear();
    errors.clear();
  }
  std::vector<std::string> debug;
  std::vector<std::string> errors;
};

// Host whose state the test sets and reads directly: a scene load takes effect at once, and
// quitting merely raises a flag.
class ManualHost final : public FrameHost {
 public:
  bool BackKeyPressed() const override { return backPressed; }
  void LoadScene(const std::string& name) override {
    scene = name;
    loads.push_back(name);
    // Called last, so the hook already sees the new scene in ActiveScene and in loads. An empty
    // hook is skipped.
    if (onLoad) onLoad(name);
  }
  std::string ActiveScene() const override { return scene; }
  void Quit() override { quitRequested = true; }

  bool backPressed = false;
  bool quitRequested = false;
  // The starting scene is not entered in loads, which stays empty until the first LoadScene.
  std::string scene = "Index";
  std::vector<std::string> loads;
  std::function<void(const std::string&)> onLoad;
};

// Time stands still until the test assigns a new value to now.
class FixedClock final : public Clock {
 public:
  explicit FixedClock(std::int64_t now = 1'700'000'000) : now(now) {}
  std::int64_t NowUnixSeconds() const override { return now; }
  std::int64_t now;
};

// Files kept in a map; can be told to fail writes.
class MemoryFiles final : public Files {
 public:
  // The data directory exists from the start. The body has to use dir_, since the parameter was
  // moved from.
  explicit MemoryFiles(std::string dir = "/data") : dir_(std::move(dir)) { dirs.insert({dir_, true}); }
  std::string DataDirectory() const override { return dir_; }
  bool DirectoryExists(const std::string& path) const override { return dirs.count(path) > 0; }
  // Records just this exact path: creating "/data/a/b" leaves "/data/a" unknown, whereas StdFiles
  // creates the parents too.
  bool CreateDirectory(const std::string& path) override {
    dirs[path] = true;
    return true;
  }
  bool Exists(const std::string& path) const override { return files.count(path) > 0; }
  std::optional<std::string> Read(const std::string& path, std::string* error) const override {
    auto it = files.find(path);
    if (it == files.end()) {
      if (error) *error = "No such file or directory";
      return std::nullopt;
    }
    return it->second;
  }
  bool WriteAtomic(const std::string& path, const std::string& bytes, std::string* error) override {
    // Counts attempts, including those that failWrites turns down; these leave the earlier content
    // in place, as a failed atomic replacement would.
    ++writes;
    if (failWrites) {
      if (error) *error = "No space left on device";
      return false;
    }
    // The parent directory need not have been created for a write to succeed.
    files[path] = bytes;
    return true;
  }
  bool Rename(const std::string& from, const std::string& to) override {
    auto it = files.find(from);
    if (it == files.end()) return false;
    // Replaces a file already at the target. Inserting into a std::map keeps iterators valid, so
    // the source can still be erased through it afterwards.
    files[to] = it->second;
    files.erase(it);
    return true;
  }
  // Lists files directly inside the directory, in name order because the map is sorted. For
  // "/data", the file "/data/a.txt" gives "a.txt", while "/data/sub/b.txt" is left out for its
  // further slash. Entries of dirs do not appear.
  std::vector<std::string> List(const std::string& directory) const override {
    std::vector<std::string> names;
    const std::string prefix = directory + "/";
    for (const auto& [path, bytes] : files)
      if (path.rfind(prefix, 0) == 0 && path.find('/', prefix.size()) == std::string::npos)
        names.push_back(path.substr(prefix.size()));
    return names;
  }
  bool Remove(const std::string& path) override { return files.erase(path) > 0; }

  std::map<std::string, std::string> files;
  // A directory exists when its key is present; the stored value is not looked at.
  std::map<std::string, bool> dirs;
  bool failWrites = false;
  int writes = 0;

 private:
  std::string dir_;
};

// Secrets live in a public map, so a test can plant or inspect them. Put overwrites an earlier
// secret and reports success each time.
class MemoryCredentialStore final : public CredentialStore {
 public:
  std::optional<std::string> Get(const std::string& name) override {
    auto it = secrets.find(name);
    if (it == secrets.end()) return std::nullopt;
    return it->second;
  }
  bool Put(const std::string& name, const std::string& secret) override {
    secrets[name] = secret;
    return true;
  }
  std::map<std::string, std::string> secrets;
};

// Stores copies of each event and its values in the order sent, so they outlast the caller's
// arguments.
class RecordingAnalytics final : public Analytics {
 public:
  struct Event {
    std::string name;
    std::vector<std::pair<std::string, AnalyticsValue>> values;
  };
  void Send(const std::string& event, const std::vector<std::pair<std::string, AnalyticsValue>>& values) override {
    events.push_back({event, values});
  }
  std::vector<Event> events;
};

}  // namespace qf::testing
