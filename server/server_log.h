// The operator's logs: an error log of plain lines and a structured (JSON lines) access log.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qf::server {

// One output file shared by many threads. A buffered sink collects lines per thread and writes
// them out once a second (and at Flush), so busy threads never queue on one lock; an unbuffered
// sink writes every line at once.
class LogSink {
 public:
  // "-" writes to `standard`, "off" discards, anything else is a file opened for appending.
  static std::unique_ptr<LogSink> Open(const std::string& target, std::FILE* standard, bool buffered,
                                       std::string& error);
  ~LogSink();
  LogSink(const LogSink&) = delete;
  LogSink& operator=(const LogSink&) = delete;

  void WriteLine(std::string_view line);
  void Flush();
  // Opens the file again under its name (after logrotate moved it away); standard streams and
  // "off" stay as they are. On failure the old file stays in use.
  bool Reopen(std::string& error);
  bool Enabled() const { return file_ != nullptr; }

 private:
  struct Buffer {
    std::mutex mutex;  ///< its thread and the flusher
    std::string text;
  };
  LogSink(std::FILE* file, bool owned, bool buffered, std::string path = {});
  Buffer& Local();
  void Drain(Buffer& buffer);
  void FlushLoop(const std::stop_token& stop);

  std::atomic<std::FILE*> file_;  ///< swapped by Reopen; written to under fileMutex_ only
  std::string path_;              ///< set for files the sink opened itself
  bool owned_;
  bool buffered_;
  std::uint64_t serial_;
  std::mutex fileMutex_;
  std::mutex buffersMutex_;
  std::vector<std::shared_ptr<Buffer>> buffers_;
  std::condition_variable_any wake_;
  std::jthread flusher_;
};

// UTC time with milliseconds, "2024-05-01T12:00:00.123Z".
std::string UtcTimestamp();
// The text as the inside of a JSON string; bytes that are not printable ASCII are escaped.
void AppendJsonEscaped(std::string& out, std::string_view text);

// Messages for the operator. Callers never pass passwords, tokens, keys or signatures.
class ServerLog {
 public:
  explicit ServerLog(std::unique_ptr<LogSink> sink) : sink_(std::move(sink)) {}
  void Info(std::string_view text) { Write("info", text); }
  void Warn(std::string_view text) { Write("warn", text); }
  void Error(std::string_view text) { Write("error", text); }
  void Flush() {
    if (sink_) sink_->Flush();
  }
  bool Reopen(std::string& error) { return !sink_ || sink_->Reopen(error); }

 private:
  void Write(std::string_view level, std::string_view text);
  std::unique_ptr<LogSink> sink_;
};

// One served request. The path never carries its query (which may hold a signature).
struct AccessEntry {
  std::string_view id;  ///< the request id, also in the X-Request-Id header and error-log lines
  std::string_view remote;
  std::string_view method;
  std::string_view path;
  unsigned status = 0;
  std::size_t bytes = 0;
  std::int64_t micros = 0;
  std::int64_t account = 0;  ///< 0 when the request named no account
};

class AccessLog {
 public:
  explicit AccessLog(std::unique_ptr<LogSink> sink) : sink_(std::move(sink)) {}
  void Record(const AccessEntry& e);
  void Flush() {
    if (sink_) sink_->Flush();
  }
  bool Reopen(std::string& error) { return !sink_ || sink_->Reopen(error); }

 private:
  std::unique_ptr<LogSink> sink_;
};

}  // namespace qf::server
