// The names on the wire between the game and its server, spelled once: request paths, form
// fields, reply members and the fixed texts both sides agree on.
#pragma once

#include <string_view>

namespace qf::wire {

inline constexpr std::string_view kFormContentType = "application/x-www-form-urlencoded";
inline constexpr std::string_view kVersionHeader = "v";  ///< the game's version number, as decimal text
// The whole body of a call that only succeeds or fails: a stored save, a changed password, a
// deleted account.
inline constexpr std::string_view kDone = "1";

// Paths relative to the server's base address: the game appends them to its base address, the
// server's routes are these behind one '/'.
namespace path {
inline constexpr std::string_view kRegister = "api/register";
inline constexpr std::string_view kLogin = "api/login";
inline constexpr std::string_view kRefresh = "api/qel/refresh";
inline constexpr std::string_view kSaved = "api/qel/saved";  ///< PUT uploads, GET downloads
inline constexpr std::string_view kBuy = "api/qel/buy";      ///< with the query id=<item>
inline constexpr std::string_view kChangePassword = "api/account/password";
inline constexpr std::string_view kDeleteAccount = "api/account/delete";
inline constexpr std::string_view kRewardCallback = "api/ssv/reward";  ///< the ad network's signed callback
inline constexpr std::string_view kAdLoad = "adnet/v1/load";
inline constexpr std::string_view kAdComplete = "adnet/v1/complete";
inline constexpr std::string_view kAdSkip = "adnet/v1/skip";
}  // namespace path

// Fields of the forms (and the shop's query) that the game sends.
namespace field {
inline constexpr std::string_view kName = "name";
inline constexpr std::string_view kEmail = "email";
inline constexpr std::string_view kPassword = "password";
inline constexpr std::string_view kPasswordConfirmation = "password_confirmation";
inline constexpr std::string_view kNewPassword = "new_password";
inline constexpr std::string_view kVer = "ver";
inline constexpr std::string_view kSave = "save";
inline constexpr std::string_view kItem = "id";  ///< the shop item, in the query of path::kBuy
inline constexpr std::string_view kSlot = "slot";
inline constexpr std::string_view kUserId = "user_id";
inline constexpr std::string_view kImpressionId = "impression_id";
}  // namespace field

// Members of the JSON replies.
namespace member {
inline constexpr std::string_view kId = "id";
inline constexpr std::string_view kPoint = "point";
inline constexpr std::string_view kName = "name";
inline constexpr std::string_view kApiToken = "api_token";
inline constexpr std::string_view kVersion = "v";
inline constexpr std::string_view kAdCount = "l";
inline constexpr std::string_view kBalance = "p";
inline constexpr std::string_view kUserName = "n";
inline constexpr std::string_view kNotice = "t";
inline constexpr std::string_view kPrices = "prices";
inline constexpr std::string_view kIsValid = "isValid";
inline constexpr std::string_view kMessage = "message";
// The ad network's replies.
inline constexpr std::string_view kImpressionId = "impression_id";
inline constexpr std::string_view kDuration = "duration";
inline constexpr std::string_view kTitle = "title";
inline constexpr std::string_view kAdvertiser = "advertiser";
inline constexpr std::string_view kPalette = "palette";
inline constexpr std::string_view kRewarded = "rewarded";
inline constexpr std::string_view kPoints = "points";
// The game server's answer to a reward callback.
inline constexpr std::string_view kCredited = "credited";
inline constexpr std::string_view kNewBalance = "balance";
}  // namespace member

}  // namespace qf::wire
