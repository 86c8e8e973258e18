// Sealing of the account token at rest (libsodium secretbox under a key kept by the credential store).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qf {

class CredentialStore;
class Log;

// A sealed member reads "sealed:v1:" followed by base64 of nonce || ciphertext. The key is 32
// random bytes kept (base64) in the credential store under `keyName`, created on the first seal.
class TokenSeal {
 public:
  static constexpr std::string_view kPrefix = "sealed:v1:";
  static constexpr const char* kDefaultKeyName = "qingfeng.token-key";

  explicit TokenSeal(CredentialStore& credentials, std::string keyName = kDefaultKeyName);

  static bool IsSealed(std::string_view member) { return member.substr(0, kPrefix.size()) == kPrefix; }

  // The member text for a token: "" for an empty token, the sealed form otherwise (fresh nonce on
  // every call; a damaged stored key is replaced by a new one first). Nothing when it cannot be
  // sealed (no key can be kept); `error` says why and never holds the token.
  std::optional<std::string> Seal(std::string_view token, std::string* error);

  // The token held by a member: a sealed one opened, a plain one (written before sealing existed)
  // as it stands. Nothing when a sealed member cannot be opened (key missing or changed, damage).
  std::optional<std::string> Open(std::string_view member, std::string* error);

 private:
  // The key, created and stored when `create` is set and none exists yet or the stored one is damaged.
  std::optional<std::string> Key(bool create, std::string* error);

  CredentialStore& credentials_;
  std::string keyName_;
};

}  // namespace qf
