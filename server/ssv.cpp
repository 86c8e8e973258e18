// Signing, reading and verifying reward callbacks, and the callback key file.
#include "ssv.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "crypto.h"
#include "wire/form.h"

namespace qf::server {
namespace {

// Builds and checks the query string of a reward callback, and supplies the shared HMAC key from a
// file. Signing and reading agree on one fixed field order, with the signature last and computed
// over the text before it. Reading fills its output only once fields, key id and signature have
// all passed.
constexpr std::array<std::string_view, 6> kFieldOrder = {"ad_unit",        "reward_amount", "timestamp",
                                                         "transaction_id", "user_id",       "key_id"};

bool IsToken(std::string_view s, std::size_t min, std::size_t max) {
  if (s.size() < min || s.size() > max) return false;
  for (const char c : s) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::string SignRewardQuery(const RewardNotice& n, std::string_view key) {
  std::string q;
  q += "ad_unit=" + wire::PercentEncode(n.adUnit);
  q += "&reward_amount=" + std::to_string(n.rewardAmount);
  q += "&timestamp=" + std::to_string(n.timestamp);
  q += "&transaction_id=" + wire::PercentEncode(n.transactionId);
  q += "&user_id=" + std::to_string(n.userId);
  q += "&key_id=" + wire::PercentEncode(n.keyId);
  const std::string signature = HmacSha256Hex(key, q);
  q += "&signature=" + signature;
  return q;
}

// Checks run from shape to key id to signature, so BadSignature means a well-formed query that
// named the expected key.
SsvError ReadRewardQuery(std::string_view query, std::string_view keyId, std::string_view key, RewardNotice& out) {
  constexpr std::string_view kSig = "&signature=";
  // Searches from the end, so an earlier "&signature=" stays in the signed part and fails the
  // field check.
  const auto pos = query.rfind(kSig);
  if (pos == std::string_view::npos) return SsvError::Malformed;
  const std::string_view signedPart = query.substr(0, pos);
  const std::string_view signature = query.substr(pos + kSig.size());
  wire::Form form;
  if (form.Parse(signedPart) != wire::FormError::None || form.fields().size() != kFieldOrder.size())
    return SsvError::Malformed;
  // The fixed indexes below rely on this order: f[1] is reward_amount and f[4] is user_id.
  for (std::size_t i = 0; i < kFieldOrder.size(); ++i) {
    if (form.fields()[i].first != kFieldOrder[i]) return SsvError::Malformed;
  }
  const auto& f = form.fields();
  const auto reward = wire::ParseDecimal(f[1].second, 1000000000);
  const auto timestamp = wire::ParseDecimal(f[2].second, 99999999999);
  const auto user = wire::ParseDecimal(f[4].second, 2147483647);
  if (!IsToken(f[0].second, 1, 64) || !reward || !timestamp || !IsToken(f[3].second, 8, 128) || !user ||
      !IsToken(f[5].second, 1, 64) || signature.size() != 64) {
    return SsvError::Malformed;
  }
  if (f[5].second != keyId) return SsvError::UnknownKey;
  // Verifies the text as received, not a re-encoded copy, because another valid percent-encoding
  // would change the HMAC.
  if (!HmacSha256Verify(key, signedPart, signature)) return SsvError::BadSignature;
  out.adUnit = f[0].second;
  out.rewardAmount = *reward;
  out.timestamp = *timestamp;
  out.transactionId = f[3].second;
  out.userId = *user;
  out.keyId = f[5].second;
  return SsvError::None;
}

// On success `key` holds the decoded bytes, not the hex text; `created` is set once a new file is
// fully written.
bool LoadOrCreateKey(const std::string& path, std::string& key, bool& created, std::string& error) {
  created = false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0 && errno == ENOENT) {
    // O_EXCL makes this fail if the file has appeared since the first open, so an existing key is
    // never overwritten.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      error = "cannot create the callback key file " + path + ": " + std::strerror(errno);
      return false;
    }
    const std::string hex = RandomHex(32) + "\n";
    // A short write or failed fsync counts as failure, and the file is removed so that a later
    // start does not find a partial key.
    const bool written = ::write(fd, hex.data(), hex.size()) == static_cast<ssize_t>(hex.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written) {
      ::unlink(path.c_str());
      error = "cannot write the callback key file " + path;
      return false;
    }
    created = true;
    // Reopened for reading, so a new key passes the same checks as an existing one.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  }
  if (fd < 0) {
    error = "cannot open the callback key file " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  // Checks the open descriptor, so the mode belongs to the very file being read. Mode 0640 leaves
  // 040 and is refused; 0600 leaves 0.
  if (::fstat(fd, &st) != 0 || (st.st_mode & 077) != 0) {
    ::close(fd);
    error = "the callback key file " + path + " must be readable by its owner only (chmod 600)";
    return false;
  }
  char buf[256];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  ::close(fd);
  // A failed read becomes empty text, which the length check below rejects.
  std::string text(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  const auto raw = FromHex(text);
  if (!raw || raw->size() < 16) {
    error = "the callback key file " + path + " must hold at least 32 hex digits";
    return false;
  }
  key = *raw;
  return true;
}

}  // namespace qf::server
