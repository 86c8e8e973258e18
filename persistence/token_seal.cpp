// Account token sealing with crypto_secretbox_easy; the key never leaves the credential store's care.
#include "persistence/token_seal.h"

#include <sodium.h>

#include <string>
#include <vector>

#include "platform/credential_store.h"

namespace qf {

namespace {

// A null `error` drops the reason. The callers here ignore the false result and return an empty
// optional themselves.
bool Fail(std::string* error, const char* reason) {
  if (error) *error = reason;
  return false;
}

// The encoded length counts the terminating NUL that libsodium writes, so the string is made with
// room for it and then cut by one: 32 bytes give 45, then 44 characters.
std::string ToBase64(const unsigned char* data, std::size_t len) {
  std::string out(sodium_base64_encoded_len(len, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), data, len, sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

std::optional<std::vector<unsigned char>> FromBase64(std::string_view text) {
  // An upper bound on the decoded size: the added 3 covers a last group that the division rounds
  // away, so 44 characters get 36 bytes for at most 33.
  std::vector<unsigned char> out(text.size() / 4 * 3 + 3);
  std::size_t len = 0;
  const char* end = nullptr;
  // With an end pointer given, libsodium stops at the first character that is not base64 and may
  // still report success, so text with a tail is caught only by comparing `end`.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(len);
  return out;
}

// Wipes a secret held in a string before its memory is given back.
struct Wiped {
  std::string value;
  // sodium_memzero is not optimised away, as a plain memset just before the memory is freed could
  // be.
  ~Wiped() {
    if (!value.empty()) sodium_memzero(value.data(), value.size());
  }
};

}  // namespace

// The store is kept by reference and must outlive this object.
TokenSeal::TokenSeal(CredentialStore& credentials, std::string keyName)
    : credentials_(credentials), keyName_(std::move(keyName)) {}

std::optional<std::string> TokenSeal::Key(bool create, std::string* error) {
  // Repeated calls are fine: libsodium returns 1 when it is already initialised, and only a
  // negative result is a failure.
  if (sodium_init() < 0) {
    Fail(error, "the cryptography library could not start");
    return std::nullopt;
  }
  if (auto stored = credentials_.Get(keyName_)) {
    Wiped text{std::move(*stored)};
    auto bin = FromBase64(text.value);
    // The secretbox calls take a bare pointer and read exactly this many bytes, so a key of
    // another length must not get through.
    if (bin && bin->size() == crypto_secretbox_KEYBYTES) {
      std::string key(reinterpret_cast<const char*>(bin->data()), bin->size());
      sodium_memzero(bin->data(), bin->size());
      return key;
    }
    if (bin) sodium_memzero(bin->data(), bin->size());
    if (!create) {
      Fail(error, "the stored token key is damaged");
      return std::nullopt;
    }
    // Nothing sealed under a damaged key opens again (its token was dropped, the player signed
    // out): a new key takes its place, so that the next sign-in is kept.
  } else if (!create) {
    Fail(error, "no token key is stored");
    return std::nullopt;
  }
  unsigned char key[crypto_secretbox_KEYBYTES];
  crypto_secretbox_keygen(key);
  Wiped text{ToBase64(key, sizeof key)};
  std::string result(reinterpret_cast<const char*>(key), sizeof key);
  sodium_memzero(key, sizeof key);
  // The key is handed out only once it is stored; a token sealed under a key that was not kept
  // could never be opened again.
  if (!credentials_.Put(keyName_, text.value)) {
    sodium_memzero(result.data(), result.size());
    Fail(error, "the token key could not be stored in the credential store");
    return std::nullopt;
  }
  return result;
}

std::optional<std::string> TokenSeal::Seal(std::string_view token, std::string* error) {
  // An empty token needs no key, and Open returns the empty member unchanged because it lacks the
  // prefix.
  if (token.empty()) return std::string();
  auto keyText = Key(true, error);
  if (!keyText) return std::nullopt;
  Wiped key{std::move(*keyText)};
  // Layout is nonce (24), MAC (16), then the encrypted token: a 20-byte token makes 60 bytes, 80
  // base64 characters and a 90-character member.
  std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + token.size());
  unsigned char* nonce = box.data();
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(token.data()),
                        token.size(), nonce, reinterpret_cast<const unsigned char*>(key.value.data()));
  return std::string(kPrefix) + ToBase64(box.data(), box.size());
}

std::optional<std::string> TokenSeal::Open(std::string_view member, std::string* error) {
  if (!IsSealed(member)) return std::string(member);
  auto box = FromBase64(member.substr(kPrefix.size()));
  // Anything shorter than nonce and MAC together would make the length subtractions below wrap
  // around.
  if (!box || box->size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
    Fail(error, "the sealed account token is damaged");
    return std::nullopt;
  }
  // No key is created here, since a new one could not open an existing box.
  auto keyText = Key(false, error);
  if (!keyText) return std::nullopt;
  Wiped key{std::move(*keyText)};
  const unsigned char* nonce = box->data();
  const std::size_t cipherLen = box->size() - crypto_secretbox_NONCEBYTES;
  std::string token(cipherLen - crypto_secretbox_MACBYTES, '\0');
  // A non-zero result means the MAC did not match: wrong key or altered bytes.
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(token.data()), nonce + crypto_secretbox_NONCEBYTES,
                                 cipherLen, nonce, reinterpret_cast<const unsigned char*>(key.value.data())) != 0) {
    Fail(error, "the sealed account token does not open with the stored key");
    return std::nullopt;
  }
  return token;
}

}  // namespace qf
