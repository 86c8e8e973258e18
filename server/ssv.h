// The signed server-side reward callback between the ad network and the game server.
//
// GET /api/ssv/reward?ad_unit=…&reward_amount=…&timestamp=…&transaction_id=…&user_id=…&key_id=…&signature=…
// The signature is the hex HMAC-SHA256, under the shared key named by key_id, of the query text
// before "&signature=", exactly as sent.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qf::server {

struct RewardNotice {
  std::string adUnit;
  std::int64_t rewardAmount = 0;
  std::int64_t timestamp = 0;  ///< Unix seconds when the network sent it
  std::string transactionId;   ///< unique per completed impression
  std::int64_t userId = 0;
  std::string keyId;
};

// The query text (without '?') carrying the notice and its signature.
std::string SignRewardQuery(const RewardNotice& notice, std::string_view key);

enum class SsvError { None, Malformed, UnknownKey, BadSignature };

// Reads and verifies a callback query. Fields must come in the order above, once each.
SsvError ReadRewardQuery(std::string_view query, std::string_view keyId, std::string_view key, RewardNotice& out);

// Reads the hex key file, or creates it with a fresh random key readable by the owner only.
// A key file that others may read is refused.
bool LoadOrCreateKey(const std::string& path, std::string& key, bool& created, std::string& error);

}  // namespace qf::server
