// Password strength: our own rules first (cheap, and the patterns Chinese players use most), then
// libpwquality, whose dictionary check turns words and their usual variations (digits appended,
// letters swapped for look-alike digits, reversed) into refusals.
#include "password_rules.h"

#include <pwquality.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

#include "wire/text.h"
#include "reply.h"

namespace qf::server {
namespace {

constexpr std::size_t kMinPasswordChars = 8;

// Common passwords that the dictionary check lets through (pinyin and number puns among them).
constexpr std::array<std::string_view, 8> kCommonHere = {"woaini1314", "5201314520", "1314520520",  "woaini520",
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
  if (wire::Utf8Length(password) < kMinPasswordChars) return msg::kWeakShort;
  if (std::all_of(password.begin(), password.end(), [&](char c) { return c == password.front(); })) {
    return msg::kWeakRepeated;
  }
  std::string lower(password);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (std::find(kCommonHere.begin(), kCommonHere.end(), lower) != kCommonHere.end()) return msg::kWeakCommon;
  std::string text;
  const int rc = Checker().Check(std::string(password), text);
  if (rc >= 0) return std::nullopt;
  switch (rc) {
    case PWQ_ERROR_MIN_LENGTH: return msg::kWeakShort;
    case PWQ_ERROR_PALINDROME: return msg::kWeakRepeated;
    case PWQ_ERROR_CRACKLIB_CHECK:
      if (Contains(text, "dictionary word")) return msg::kWeakCommon;
      if (Contains(text, "simplistic") || Contains(text, "systematic")) return msg::kWeakSimple;
      if (Contains(text, "DIFFERENT") || Contains(text, "different")) return msg::kWeakFewDifferent;
      if (Contains(text, "short")) return msg::kWeakShort;
      return msg::kWeakGuessable;
    default: return msg::kWeakGuessable;
  }
}

bool PasswordCheckWorks(std::string& error) {
  // A plain dictionary word must come back as one; anything else means no dictionary was read.
  std::string text;
  const int rc = Checker().Check("password123", text);
  if (rc == PWQ_ERROR_CRACKLIB_CHECK && Contains(text, "dictionary word")) return true;
  error = "the password dictionary check does not work (" +
          (rc < 0 ? text : std::string("it accepted a dictionary word")) +
          "); install cracklib-runtime, whose dictionary libpwquality reads";
  return false;
}

}  // namespace qf::server
