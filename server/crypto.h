// Random tokens, hashes, HMAC signatures and password hashing (libsodium).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qf::server {

// Must succeed once before anything below is used.
bool InitCrypto();

// `bytes` random bytes as lower-case hex.
std::string RandomHex(std::size_t bytes);
// SHA-256 of the text as lower-case hex.
std::string Sha256Hex(std::string_view text);
// HMAC-SHA256 of `message` under `key` (raw bytes), as lower-case hex.
std::string HmacSha256Hex(std::string_view key, std::string_view message);
// Checks a hex HMAC-SHA256 signature in constant time.
bool HmacSha256Verify(std::string_view key, std::string_view message, std::string_view hexSignature);
// Equality of two byte strings in time that depends only on their lengths.
bool ConstantTimeEqual(std::string_view a, std::string_view b);
// Decodes lower- or upper-case hex; nothing when the text is not whole hex bytes.
std::optional<std::string> FromHex(std::string_view hex);

// Argon2id password hashes in libsodium's self-describing string form.
class PasswordHasher {
 public:
  PasswordHasher(std::uint64_t opsLimit, std::uint64_t memKib);
  // Whether the costs reach OWASP's minimum for Argon2id (19 MiB and 2 passes, or more memory).
  bool MeetsOwasp() const;
  // Libsodium accepts these costs.
  bool Valid() const;
  std::optional<std::string> Hash(std::string_view password) const;
  bool Verify(const std::string& hash, std::string_view password) const;
  bool NeedsRehash(const std::string& hash) const;
  // Verifies against a hash of a random password, so unknown accounts take as long as known ones.
  void VerifyDummy(std::string_view password) const;

 private:
  std::uint64_t ops_;
  std::size_t memBytes_;
  std::string dummy_;
};

}  // namespace qf::server
