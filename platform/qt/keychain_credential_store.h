// The credential store: the system keychain (QtKeychain), or an owner-only key file where none runs.
#pragma once

#include <optional>
#include <string>

#include "platform/credential_store.h"

namespace qf {

class Log;

class KeychainCredentialStore final : public CredentialStore {
 public:
  // Secrets go to the keychain under `service`; when the keychain cannot be reached (no keyring,
  // as on a bare Debian or under Xvfb) they go to "<fallbackDirectory>/<name>.key", mode 0600.
  // `useKeychain` false skips the keychain entirely (tests, tools). `log` may be null. The time limit
  // leaves room for a keyring that asks the player to unlock it.
  KeychainCredentialStore(std::string service, std::string fallbackDirectory, Log* log, bool useKeychain = true,
                          int timeoutMs = 10000);

  std::optional<std::string> Get(const std::string& name) override;
  bool Put(const std::string& name, const std::string& secret) override;

  // The file a secret falls back to.
  std::string FallbackPath(const std::string& name) const;
  bool keychainUsable() const { return useKeychain_; }

 private:
  // No keyring answers: keep the key in the owner-only file from now on.
  void FallBackToFile();
  enum class Outcome { Ok, NotFound, Failed };
  Outcome KeychainRead(const std::string& name, std::string* secret);
  bool KeychainWrite(const std::string& name, const std::string& secret);
  std::optional<std::string> FileRead(const std::string& name) const;
  bool FileWrite(const std::string& name, const std::string& secret);

  std::string service_;
  std::string dir_;
  Log* log_;
  bool useKeychain_;  ///< cleared after the first failure: one slow failure per run, not one per call
  int timeoutMs_;
};

}  // namespace qf
