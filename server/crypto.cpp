// libsodium wrappers.
#include "crypto.h"

#include <sodium.h>

namespace qf::server {

// Wraps libsodium for random tokens, digests, keyed signatures and Argon2id password hashes, with
// tokens and digests handed out as hex text. Initialisation has to succeed before a PasswordHasher
// is built, since its constructor already draws random bytes and hashes. The free functions share
// no state; a hasher keeps its costs and a decoy hash, set at construction and only read
// afterwards.
bool InitCrypto() { return sodium_init() >= 0; }

static std::string ToHex(const unsigned char* data, std::size_t size) {
  // The extra byte holds the NUL that sodium_bin2hex writes; pop_back drops it, so 32 bytes give
  // 64 characters.
  std::string out(size * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), data, size);
  out.pop_back();
  return out;
}

std::string RandomHex(std::size_t bytes) {
  std::string raw(bytes, '\0');
  randombytes_buf(raw.data(), raw.size());
  std::string hex = ToHex(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
  sodium_memzero(raw.data(), raw.size());
  return hex;
}

std::string Sha256Hex(std::string_view text) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  return ToHex(digest, sizeof digest);
}

std::string HmacSha256Hex(std::string_view key, std::string_view message) {
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256_state st;
  // The init/update/final form takes a key of any length, where the one-shot call expects a fixed
  // size.
  crypto_auth_hmacsha256_init(&st, reinterpret_cast<const unsigned char*>(key.data()), key.size());
  crypto_auth_hmacsha256_update(&st, reinterpret_cast<const unsigned char*>(message.data()), message.size());
  crypto_auth_hmacsha256_final(&st, mac);
  return ToHex(mac, sizeof mac);
}

bool HmacSha256Verify(std::string_view key, std::string_view message, std::string_view hexSignature) {
  const auto given = FromHex(hexSignature);
  // The size must match first, because sodium_memcmp reads a full MAC from both sides.
  if (!given || given->size() != crypto_auth_hmacsha256_BYTES) return false;
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256_state st;
  crypto_auth_hmacsha256_init(&st, reinterpret_cast<const unsigned char*>(key.data()), key.size());
  crypto_auth_hmacsha256_update(&st, reinterpret_cast<const unsigned char*>(message.data()), message.size());
  crypto_auth_hmacsha256_final(&st, mac);
  return sodium_memcmp(mac, given->data(), sizeof mac) == 0;
}

bool ConstantTimeEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::optional<std::string> FromHex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string out(hex.size() / 2, '\0');
  std::size_t len = 0;
  const char* end = nullptr;
  // Given an end pointer, sodium_hex2bin can succeed after stopping at a non-hex character, so
  // length and end are compared too: "41zz" yields 1 byte instead of 2 and is refused.
  if (sodium_hex2bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), hex.data(), hex.size(), nullptr, &len,
                     &end) != 0 ||
      len != out.size() || end != hex.data() + hex.size()) {
    return std::nullopt;
  }
  return out;
}

PasswordHasher::PasswordHasher(std::uint64_t opsLimit, std::uint64_t memKib)
    : ops_(opsLimit), memBytes_(static_cast<std::size_t>(memKib) * 1024) {
  // With refused costs or a failed hash, dummy_ stays empty and VerifyDummy does no work.
  if (Valid()) dummy_ = Hash(RandomHex(16)).value_or(std::string());
}

bool PasswordHasher::Valid() const {
  return ops_ >= crypto_pwhash_OPSLIMIT_MIN && ops_ <= crypto_pwhash_OPSLIMIT_MAX &&
         memBytes_ >= crypto_pwhash_MEMLIMIT_MIN && memBytes_ <= crypto_pwhash_MEMLIMIT_MAX;
}

bool PasswordHasher::MeetsOwasp() const {
  // OWASP lists equivalent Argon2id settings; the weakest are m=19 MiB t=2 and m=46 MiB t=1.
  const std::size_t mib = memBytes_ / (std::size_t{1024} * 1024);
  return (mib >= 19 && ops_ >= 2) || (mib >= 46 && ops_ >= 1);
}

std::optional<std::string> PasswordHasher::Hash(std::string_view password) const {
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), ops_, memBytes_, crypto_pwhash_ALG_ARGON2ID13) !=
      0) {
    return std::nullopt;  // out of memory
  }
  return std::string(out);
}

// Salt and costs are read from the hash string, not from ops_ and memBytes_, so hashes made under
// earlier settings still verify.
bool PasswordHasher::Verify(const std::string& hash, std::string_view password) const {
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

bool PasswordHasher::NeedsRehash(const std::string& hash) const {
  // Nonzero covers both differing costs and a string libsodium cannot parse.
  return crypto_pwhash_str_needs_rehash(hash.c_str(), ops_, memBytes_) != 0;
}

void PasswordHasher::VerifyDummy(std::string_view password) const {
  if (!dummy_.empty()) (void)Verify(dummy_, password);
}

}  // namespace qf::server
