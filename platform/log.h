// The developer log: debug and error levels.
#pragma once

#include <string>
#include <string_view>

namespace qf {

class Log {
 public:
  virtual ~Log() = default;
  virtual void Debug(std::string_view text) = 0;
  virtual void Error(std::string_view text) = 0;
  // Lets hot paths skip building debug text nobody reads.
  virtual bool DebugEnabled() const { return true; }
};

// Writes to standard error; debug lines only when enabled.
class StderrLog final : public Log {
 public:
  explicit StderrLog(bool debug = false) : debug_(debug) {}
  void Debug(std::string_view text) override;
  void Error(std::string_view text) override;
  bool DebugEnabled() const override { return debug_; }

 private:
  bool debug_;
};

// Swallows everything.
class NullLog final : public Log {
 public:
  void Debug(std::string_view) override {}
  void Error(std::string_view) override {}
  bool DebugEnabled() const override { return false; }
};

}  // namespace qf
