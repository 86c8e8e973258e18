// What makes a password too weak to accept: length, repetition, a list of common passwords and
// libpwquality's checks against the cracklib dictionary.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qf::server {

// The refusal the player reads when the password is too weak (it says why); nothing when it will do.
// Safe from many threads; takes up to a few milliseconds (the dictionary is read from disk).
std::optional<std::string_view> PasswordWeakness(std::string_view password);

// Whether the dictionary check works: false, with the reason in `error`, when the cracklib
// dictionary cannot be read (every password would then pass it).
bool PasswordCheckWorks(std::string& error);

}  // namespace qf::server
