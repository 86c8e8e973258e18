// The notice players see: the configured text unless an operator set one in the database; swapped
// whole on reload while requests read it.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace qf::server {

class NoticeBoard {
 public:
  explicit NoticeBoard(std::string configured) : configured_(std::move(configured)) { Publish(); }

  std::shared_ptr<const std::string> Text() const {
    std::lock_guard lock(mutex_);
    return current_;
  }
  void SetConfigured(std::string text) {
    std::lock_guard lock(mutex_);
    configured_ = std::move(text);
    Publish();
  }
  // The operator's text from the database; nothing when none is set.
  void SetOverride(std::optional<std::string> text) {
    std::lock_guard lock(mutex_);
    override_ = std::move(text);
    Publish();
  }

 private:
  void Publish() {
    const std::string& t = override_ ? *override_ : configured_;
    if (!current_ || *current_ != t) current_ = std::make_shared<const std::string>(t);
  }

  mutable std::mutex mutex_;
  std::string configured_;
  std::optional<std::string> override_;
  std::shared_ptr<const std::string> current_;
};

}  // namespace qf::server
