// Password strength: our own rules first (cheap, and the patterns Chinese players use most), then
// libpwquality, whose dictionary check turns words and their usual variations (digits appended,
// letters swapped for look-alike digits, reversed) into refusals.
#include "password_rules.h"

#include <pwquality.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

#include "form.h"

namespace qf::server {
namespace {

constexpr std::size_t kMinPasswordChars = 8;

namespace why {
constexpr std::string_view kShort = "密码太弱了：至少要 8 个字符。";
constexpr std::string_view kRepeated = "密码太弱了：不能只是一个字符的重复，也不能是回文。";
constexpr std::string_view kCommon = "密码太弱了：这是常见密码，或由字典里的单词稍加变化而来。";
constexpr std::string_view kSimple = "密码太弱了：太简单、太有规律（如连续的数字或字母）。";
constexpr std::string_view kFewDifferent = "密码太弱了：用到的不同字符太少。";
constexpr std::string_view kGuessable = "密码太弱了：太容易被猜到，请换一个更长、更少见的。";
}  // namespace why

// Common choices of our players that the English dictionary does not know.
constexpr std::array<std::string_view, 8> kCommonHere = {"woaini1314", "5201314520", "1314520520", "woaini520",
                                                         "woaini123",  "aini1314",   "qingfeng123", "p@ssw0rd"};

// Our settings: every rule of libpwquality that judges the password alone, lengths counted
// plainly (no credits for character classes), and never the system's PAM configuration.
class Quality {
 public:
  Quality() : settings_(pwquality_default_settings()) {
    for (const char* option : {"minlen=6", "dcredit=0", "ucredit=0", "lcredit=0", "ocredit=0", "minclass=0",
                               "dictcheck=1", "usercheck=0", "difok=0"}) {
      pwquality_set_option(settings_, option);
    }
  }
  ~Quality() { pwquality_free_settings(settings_); }
  Quality(const Quality&) = delete;
  Quality& operator=(const Quality&) = delete;

  // The error code and libpwquality's own (English) explanation; code >= 0 means accepted.
  int Check(const std::string& password, std::string& text) {
    void* aux = nullptr;
    // cracklib keeps state of its own while it reads the dictionary: one check at a time.
    std::lock_guard lock(mutex_);
    const int rc = pwquality_check(settings_, password.c_str(), nullptr, nullptr, &aux);
    if (rc < 0) {
      char buf[256];
      text = pwquality_strerror(buf, sizeof buf, rc, aux);  // also frees what `aux` holds
    }
    return rc;
  }

 private:
  pwquality_settings_t* settings_;
  std::mutex mutex_;
};

Quality& Checker() {
  static Quality quality;
  return quality;
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

std::optional<std::string_view> PasswordWeakness(std::string_view password) {
  if (Utf8Length(password) < kMinPasswordChars) return why::kShort;
  if (std::all_of(password.begin(), password.end(), [&](char c) { return c == password.front(); })) {
    return why::kRepeated;
  }
  std::string lower(password);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (std::find(kCommonHere.begin(), kCommonHere.end(), lower) != kCommonHere.end()) return why::kCommon;
  std::string text;
  const int rc = Checker().Check(std::string(password), text);
  if (rc >= 0) return std::nullopt;
  switch (rc) {
    case PWQ_ERROR_MIN_LENGTH: return why::kShort;
    case PWQ_ERROR_PALINDROME: return why::kRepeated;
    case PWQ_ERROR_CRACKLIB_CHECK:
      if (Contains(text, "dictionary word")) return why::kCommon;
      if (Contains(text, "simplistic") || Contains(text, "systematic")) return why::kSimple;
      if (Contains(text, "DIFFERENT") || Contains(text, "different")) return why::kFewDifferent;
      if (Contains(text, "short")) return why::kShort;
      return why::kGuessable;
    default: return why::kGuessable;
  }
}

bool PasswordCheckWorks(std::string& error) {
  // A plain dictionary word must come back as one; anything else means no dictionary was read.
  std::string text;
  const int rc = Checker().Check("password123", text);
  if (rc == PWQ_ERROR_CRACKLIB_CHECK && Contains(text, "dictionary word")) return true;
  error = "the password dictionary check does not work (" + (rc < 0 ? text : std::string("it accepted a dictionary word")) +
          "); install cracklib-runtime, whose dictionary libpwquality reads";
  return false;
}

}  // namespace qf::server
