// Buffered log files and the two log formats.
#include "server_log.h"

#include <chrono>
#include <ctime>

namespace qf::server {

std::unique_ptr<LogSink> LogSink::Open(const std::string& target, std::FILE* standard, std::string& error) {
  if (target == "off") return std::unique_ptr<LogSink>(new LogSink(nullptr, false));
  if (target == "-" || target.empty()) return std::unique_ptr<LogSink>(new LogSink(standard, false));
  std::FILE* f = std::fopen(target.c_str(), "a");
  if (f == nullptr) {
    error = "cannot open log file " + target;
    return nullptr;
  }
  return std::unique_ptr<LogSink>(new LogSink(f, true));
}

LogSink::LogSink(std::FILE* file, bool owned) : file_(file), owned_(owned) {
  if (file_ != nullptr) {
    flusher_ = std::jthread([this](std::stop_token st) { FlushLoop(st); });
  }
}

LogSink::~LogSink() {
  if (flusher_.joinable()) {
    flusher_.request_stop();
    flusher_.join();
  }
  Flush();
  if (owned_ && file_ != nullptr) std::fclose(file_);
}

void LogSink::FlushLoop(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (!stop.stop_requested()) {
    wake_.wait_for(lock, stop, std::chrono::seconds(1), [] { return false; });
    std::fflush(file_);
  }
}

void LogSink::WriteLine(std::string_view line) {
  if (file_ == nullptr) return;
  std::lock_guard lock(mutex_);
  std::fwrite(line.data(), 1, line.size(), file_);
  std::fputc('\n', file_);
}

void LogSink::Flush() {
  if (file_ == nullptr) return;
  std::lock_guard lock(mutex_);
  std::fflush(file_);
}

std::string UtcTimestamp() {
  const auto now = std::chrono::system_clock::now();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  const std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000));
  return buf;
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
  line += "\",\"remote\":\"";
  AppendJsonEscaped(line, e.remote);
  line += "\",\"method\":\"";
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
