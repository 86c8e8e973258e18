// Rewarded ads: the ad-network stand-in's impressions and the signed reward callback it makes.
#include <thread>

#include "reply.h"
#include "server_test.h"

namespace qf::server::testing {
namespace {

using nlohmann::json;

// Plays a client of the ad-network routes and the sender of the reward callback, and checks what
// each request does to an account's points and daily ad count. Most tests register an account, get
// an impression id from Load and close it with Complete or a skip; the parallel and
// forged-callback tests skip the impressions and send RewardQuery strings straight to Reward. The
// effect is then read back through Refresh or Points, so a refusal that still credited something
// would show. A test that needs its own settings calls Start before Register.
class AdTest : public ServerTest {
 protected:
  std::string Load(std::int64_t userId) {
    // A failed check is recorded and an empty id returned, because gtest's ASSERT macros cannot be
    // used in a function that returns a value.
    const HttpResult r = Post("/adnet/v1/load", {{"slot", kSlot}, {"user_id", std::to_string(userId)}});
    EXPECT_EQ(r.status, 200) << r.body;
    if (r.status != 200) return {};
    // at() throws when a field is missing, so an incomplete reply fails the test even before the
    // type checks compare anything.
    const auto j = json::parse(r.body);
    EXPECT_TRUE(j.at("duration").is_number());
    EXPECT_TRUE(j.at("title").is_string());
    EXPECT_TRUE(j.at("advertiser").is_string());
    EXPECT_TRUE(j.at("palette").is_number_integer());
    return j.at("impression_id").get<std::string>();
  }
  HttpResult Complete(const std::string& id) { return Post("/adnet/v1/complete", {{"impression_id", id}}); }
};

// The ad's length on the server's clock is checked in-process (time_rules_test.cpp).
TEST_P(AdTest, AWatchedAdIsCreditedOnce) {
  // With a duration of 0 the impression can be completed at once, without waiting.
  Start({"--ad-duration", "0", "--points-per-ad", "10"});
  const Account a = Register("viewer@example.cn");
  const std::string id = Load(a.id);
  ASSERT_EQ(id.size(), 32u);

  const HttpResult done = Complete(id);
  ASSERT_EQ(done.status, 200) << done.body;
  // Comparing parsed JSON ignores key order and spacing, but an extra or missing field still
  // fails.
  EXPECT_EQ(json::parse(done.body), json::parse(R"({"rewarded":true,"points":10})"));

  EXPECT_EQ(Complete(id).status, 403) << "an impression pays once";
  const auto refresh = Refresh(a.token);
  EXPECT_EQ(refresh.at("p"), 10);
  EXPECT_EQ(refresh.at("l"), 1) << "l counts today's credited ads";
}

TEST_P(AdTest, ASkippedAdPaysNothing) {
  Start({"--ad-duration", "0"});  // so a refused completion can only be for the skip
  const Account a = Register("skipper@example.cn");
  const std::string id = Load(a.id);
  const HttpResult skip = Post("/adnet/v1/skip", {{"impression_id", id}});
  EXPECT_EQ(skip.status, 200) << skip.body;
  EXPECT_EQ(Complete(id).status, 403);
  EXPECT_EQ(Post("/adnet/v1/skip", {{"impression_id", id}}).status, 403) << "already closed";
  EXPECT_EQ(Refresh(a.token).at("l"), 0);
  EXPECT_EQ(Points(a.token), 0);
}

TEST_P(AdTest, TheDailyLimitStopsCrediting) {
  Start({"--ad-daily-limit", "2", "--points-per-ad", "10"});
  const Account a = Register("binge@example.cn");
  EXPECT_EQ(Complete(Load(a.id)).status, 200);
  EXPECT_EQ(Complete(Load(a.id)).status, 200);
  // Load expects a 200 itself, so this also pins that the limit acts on completion: the third ad
  // is still served, and l and p stay at 2 and 20.
  const HttpResult third = Complete(Load(a.id));
  EXPECT_EQ(third.status, 403) << third.body;
  EXPECT_NE(third.body.find("message"), std::string::npos);
  const auto refresh = Refresh(a.token);
  EXPECT_EQ(refresh.at("l"), 2);
  EXPECT_EQ(refresh.at("p"), 20);
}

TEST_P(AdTest, ParallelCallbacksRespectTheDailyLimit) {
  Start({"--ad-daily-limit", "9", "--points-per-ad", "10", "--threads", "4", "--db-pool", "8"});
  const Account a = Register("flood@example.cn");
  constexpr int kCallbacks = 30;
  // Sized before the threads start and never resized, so each sender writes its own element
  // without a lock.
  std::vector<int> statuses(kCallbacks, 0);
  std::vector<std::thread> senders;
  senders.reserve(kCallbacks);
  for (int i = 0; i < kCallbacks; ++i) {
    // Each callback has its own transaction id, so a refusal comes from the limit and not from the
    // duplicate check. i is captured by value because the loop goes on changing it.
    senders.emplace_back(
        [&, i] { statuses[i] = Reward(RewardQuery(a.id, "parallel-" + std::to_string(i), NowSeconds())).status; });
  }
  for (auto& t : senders) t.join();
  // 9 of the 30 may succeed, which at 10 points each gives the 90 checked below.
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), 9);
  const auto refresh = Refresh(a.token);
  EXPECT_EQ(refresh.at("l"), 9);
  EXPECT_EQ(refresh.at("p"), 90);
}

TEST_P(AdTest, AdNetworkRefusals) {
  const Account a = Register("odd@example.cn");
  EXPECT_EQ(Post("/adnet/v1/load", {{"slot", "999"}, {"user_id", std::to_string(a.id)}}).status, 403) << "unknown slot";
  EXPECT_EQ(Post("/adnet/v1/load", {{"slot", kSlot}}).status, 400) << "no user id";
  EXPECT_EQ(Post("/adnet/v1/load", {{"slot", kSlot}, {"user_id", "-3"}}).status, 400);
  // 32 characters, the length of an id that Load returns, so the refusal is not about length.
  EXPECT_EQ(Complete(std::string(32, 'a')).status, 403) << "never served";
  // Had this text run as SQL, the Load(0) below would have no table to work with.
  EXPECT_EQ(Complete("'; DELETE FROM adnet_impressions; --").status, 403);
  EXPECT_EQ(Post("/adnet/v1/complete", {}).status, 400);
  // A guest's ad (user id 0) is served but earns nothing for anyone.
  const HttpResult guest = Complete(Load(0));
  EXPECT_EQ(guest.status, 403) << guest.body;
  EXPECT_EQ(Points(a.token), 0);
}

TEST_P(AdTest, ForgedReplayedAndStaleCallbacksAreRefused) {
  const Account a = Register("target@example.cn");
  const std::int64_t now = NowSeconds();
  // Credited first, so that the table has a real callback to replay and a known balance of 10 to
  // compare with at the end.
  const std::string good = RewardQuery(a.id, "tx-original-0001", now);
  ASSERT_EQ(Reward(good).status, 200);
  ASSERT_EQ(Points(a.token), 10);

  std::string flipped = good;
  // A last digit of '0' becomes '1' and any other becomes '0', so the result is sure to differ
  // from the original.
  flipped.back() = flipped.back() == '0' ? '1' : '0';
  std::string otherUser = RewardQuery(a.id, "tx-tampered-0001", now);
  // 8 is the length of "user_id=", so the name and the whole number are replaced together.
  otherUser.replace(otherUser.find("user_id=" + std::to_string(a.id)), 8 + std::to_string(a.id).size(),
                    "user_id=" + std::to_string(a.id + 1));
  std::string moreReward = RewardQuery(a.id, "tx-tampered-0002", now);
  moreReward.replace(moreReward.find("reward_amount=10"), 16, "reward_amount=99");
  const std::string baseNoSig = good.substr(0, good.find("&signature="));

  const std::string malformed(msg::kBadRequest), badSignature(msg::kBadSignature);
  struct Row {
    const char* what;
    std::string query;
    int status;
    std::string message;
  };
  // The altered signature keeps the credited transaction id yet expects the signature message,
  // which pins that check ahead of the duplicate check. The other signed rows use fresh ids, so
  // each meets the refusal it is meant for.
  const Row forged[] = {
      {"replay of a credited callback", good, 403, std::string(msg::kDuplicateReward)},
      {"signature altered", flipped, 403, badSignature},
      {"signed with another key", RewardQuery(a.id, "tx-other-key-001", now, std::string(64, 'e')), 403, badSignature},
      {"user id changed after signing", otherUser, 403, badSignature},
      {"reward changed after signing", moreReward, 403, badSignature},
      {"stale timestamp", RewardQuery(a.id, "tx-stale-000001", now - 3600), 403, std::string(msg::kStaleCallback)},
      {"timestamp from the future", RewardQuery(a.id, "tx-future-00001", now + 3600), 403,
       std::string(msg::kStaleCallback)},
      {"unknown key id", RewardQuery(a.id, "tx-key-id-00001", now, kTestKeyHex, "2"), 403, badSignature},
      {"another ad unit", RewardQuery(a.id, "tx-ad-unit-0001", now, kTestKeyHex, "1", "111"), 403,
       std::string(msg::kUnknownSlot)},
      {"account that does not exist", RewardQuery(a.id + 1000, "tx-nobody-00001", now), 403,
       std::string(msg::kUnknownUser)},
      {"no signature", baseNoSig, 400, malformed},
      {"empty signature", baseNoSig + "&signature=", 400, malformed},
      {"fields out of order", "reward_amount=10&ad_unit=564034622" + good.substr(good.find("&timestamp=")), 400,
       malformed},
      {"extra field", "x=1&" + good, 400, malformed},
  };
  for (const Row& row : forged) {
    const HttpResult r = Reward(row.query);
    EXPECT_EQ(r.status, row.status) << row.what << ": " << r.body;
    EXPECT_EQ(json::parse(r.body, nullptr, false).value("message", ""), row.message) << row.what;
  }
  EXPECT_EQ(Points(a.token), 10) << "only the one genuine callback credited anything";
  EXPECT_EQ(Refresh(a.token).at("l"), 1);
}

// A TEST_P body runs once for each value listed here; without these lines the suite would not run
// at all.
INSTANTIATE_TEST_SUITE_P(Sqlite, AdTest, ::testing::Values(Backend::Sqlite), BackendName);
INSTANTIATE_TEST_SUITE_P(Postgres, AdTest, ::testing::Values(Backend::Postgres), BackendName);

}  // namespace
}  // namespace qf::server::testing
