// Buffered log files and the two log formats.
#include "server_log.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

namespace qf::server {

namespace {
// Builds the text of each log line and gets it into a file through LogSink. ServerLog::Write and
// AccessLog::Record compose a whole line and pass it to WriteLine, which writes it at once or
// appends it to the calling thread's buffer. Drain moves a buffer's text to the file, called by a
// thread whose buffer has grown too large or by Flush. Locks are taken one after another and not
// nested, and lines of different threads may reach the file out of time order.
std::atomic<std::uint64_t> nextSinkSerial{1};
// Past this size the writing thread drains its own buffer instead of waiting for the flusher,
// which bounds the memory a burst can take.
constexpr std::size_t kThreadBufferLimit = std::size_t{64} * 1024;
}  // namespace

std::unique_ptr<LogSink> LogSink::Open(const std::string& target, std::FILE* standard, bool buffered,
                                       std::string& error) {
  // A null file stands for "off": WriteLine, Flush and Reopen all return early on it.
  if (target == "off") return std::unique_ptr<LogSink>(new LogSink(nullptr, false, false));
  if (target == "-" || target.empty()) return std::unique_ptr<LogSink>(new LogSink(standard, false, buffered));
  std::FILE* f = std::fopen(target.c_str(), "a");
  if (f == nullptr) {
    error = "cannot open log file " + target;
    return nullptr;
  }
  return std::unique_ptr<LogSink>(new LogSink(f, true, buffered, target));
}

LogSink::LogSink(std::FILE* file, bool owned, bool buffered, std::string path)
    : file_(file), path_(std::move(path)), owned_(owned), buffered_(buffered), serial_(nextSinkSerial++) {
  // Started in the constructor's body, when every member exists, because FlushLoop uses the
  // mutexes and the buffer list.
  if (file_ != nullptr && buffered_) {
    flusher_ = std::jthread([this](const std::stop_token& st) { FlushLoop(st); });
  }
}

LogSink::~LogSink() {
  // The flusher must end before the file is closed, or it could still write to it.
  if (flusher_.joinable()) {
    flusher_.request_stop();
    flusher_.join();
  }
  Flush();
  if (owned_ && file_ != nullptr) std::fclose(file_.load());
}

LogSink::Buffer& LogSink::Local() {
  // Keyed by serial, not address, so a later sink at the same address never finds a stale buffer.
  thread_local std::vector<std::pair<std::uint64_t, std::shared_ptr<Buffer>>> mine;
  for (auto& [serial, buffer] : mine) {
    if (serial == serial_) return *buffer;
  }
  auto buffer = std::make_shared<Buffer>();
  {
    std::lock_guard lock(buffersMutex_);
    // The list shares ownership, so the last lines of a thread that has ended can still be
    // drained.
    buffers_.push_back(buffer);
  }
  mine.emplace_back(serial_, buffer);
  return *buffer;
}

void LogSink::Drain(Buffer& buffer) {
  std::string text;
  {
    std::lock_guard lock(buffer.mutex);
    // Swapping keeps the buffer's lock short: its thread can go on logging during the file write.
    text.swap(buffer.text);
  }
  if (text.empty()) return;
  std::lock_guard lock(fileMutex_);
  std::fwrite(text.data(), 1, text.size(), file_);
}

void LogSink::FlushLoop(const std::stop_token& stop) {
  std::mutex m;
  std::unique_lock lock(m);
  while (!stop.stop_requested()) {
    // The predicate is never true, so the wait ends after a second or on a stop request. The local
    // mutex guards nothing; the wait merely needs a lock.
    wake_.wait_for(lock, stop, std::chrono::seconds(1), [] { return false; });
    Flush();
  }
}

void LogSink::WriteLine(std::string_view line) {
  if (file_ == nullptr) return;
  if (!buffered_) {
    std::lock_guard lock(fileMutex_);
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fputc('\n', file_);
    std::fflush(file_);
    return;
  }
  Buffer& b = Local();
  bool full = false;
  {
    std::lock_guard lock(b.mutex);
    b.text.append(line);
    b.text.push_back('\n');
    // Only noted here, since Drain locks the same mutex and would deadlock inside this scope.
    full = b.text.size() > kThreadBufferLimit;
  }
  if (full) Drain(b);
}

void LogSink::Flush() {
  if (file_ == nullptr) return;
  std::vector<std::shared_ptr<Buffer>> all;
  {
    std::lock_guard lock(buffersMutex_);
    // Works on a copy, so a thread registering its first buffer need not wait for file writes.
    all = buffers_;
  }
  for (auto& b : all) Drain(*b);
  std::lock_guard lock(fileMutex_);
  std::fflush(file_);
}

bool LogSink::Reopen(std::string& error) {
  if (!owned_ || file_ == nullptr) return true;
  Flush();  // what was written before the rotation stays in the old file
  std::FILE* fresh = std::fopen(path_.c_str(), "a");
  if (fresh == nullptr) {
    error = "cannot open log file " + path_ + ": " + std::strerror(errno);
    return false;
  }
  std::FILE* old = nullptr;
  {
    std::lock_guard lock(fileMutex_);
    // Writers load file_ under the same mutex, so after the exchange none can still be using the
    // old file and it can be closed outside the lock.
    old = file_.exchange(fresh);
  }
  std::fclose(old);
  return true;
}

std::string UtcTimestamp() {
  const auto now = std::chrono::system_clock::now();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  const std::time_t secs = static_cast<std::time_t>(ms / 1000);
  // The calendar part changes once a second; each thread keeps its last one.
  thread_local std::time_t lastSecs = -1;
  thread_local char prefix[80];
  if (secs != lastSecs) {
    std::tm tm{};
    gmtime_r(&secs, &tm);
    std::snprintf(prefix, sizeof prefix, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    lastSecs = secs;
  }
  const int milli = static_cast<int>(ms % 1000);
  std::string out(prefix);
  out += '.';
  // Always three digits: 45 ms gives '0', '4', '5'.
  out += static_cast<char>('0' + milli / 100);
  out += static_cast<char>('0' + milli / 10 % 10);
  out += static_cast<char>('0' + milli % 10);
  out += 'Z';
  return out;
}

void AppendJsonEscaped(std::string& out, std::string_view text) {
  static const char* hex = "0123456789abcdef";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(ch);
    } else if (c < 0x20 || c >= 0x7f) {
      out += "\\u00";
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    } else {
      out.push_back(ch);
    }
  }
}

void ServerLog::Write(std::string_view level, std::string_view text) {
  if (!sink_) return;
  std::string line = UtcTimestamp();
  line += ' ';
  line += level;
  line += ' ';
  line += text;
  sink_->WriteLine(line);
}

void AccessLog::Record(const AccessEntry& e) {
  if (!sink_ || !sink_->Enabled()) return;
  std::string line;
  line.reserve(160);
  line += "{\"ts\":\"";
  line += UtcTimestamp();
  // Each field closes the quote of the one before it, which lets the id be left out whole.
  if (!e.id.empty()) {
    line += "\",\"id\":\"";
    AppendJsonEscaped(line, e.id);
  }
  line += "\",\"remote\":\"";
  AppendJsonEscaped(line, e.remote);
  line += "\",\"method\":\"";
  // Method and path are cut before escaping, so a huge request cannot swell the line without
  // bound.
  AppendJsonEscaped(line, e.method.substr(0, 16));
  line += "\",\"path\":\"";
  AppendJsonEscaped(line, e.path.substr(0, 200));
  line += "\",\"status\":";
  line += std::to_string(e.status);
  line += ",\"bytes\":";
  line += std::to_string(e.bytes);
  line += ",\"us\":";
  line += std::to_string(e.micros);
  if (e.account != 0) {
    line += ",\"account\":";
    line += std::to_string(e.account);
  }
  line += '}';
  sink_->WriteLine(line);
}

}  // namespace qf::server
