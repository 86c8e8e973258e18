// Keeps the key that seals the account token at rest.
#pragma once

#include <optional>
#include <string>

namespace qf {

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // The stored secret for `name`, or nothing when none is stored (or the store is unavailable).
  virtual std::optional<std::string> Get(const std::string& name) = 0;
  virtual bool Put(const std::string& name, const std::string& secret) = 0;
};

}  // namespace qf
