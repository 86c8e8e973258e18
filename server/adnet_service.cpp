// Impressions of the ad-network stand-in and its signed reward callbacks.
#include "adnet_service.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "client_address.h"
#include "crypto.h"
#include "server_log.h"
#include "ssv.h"
#include "store_reply.h"
#include "unix_time.h"
#include "wire/form.h"
#include "wire/names.h"
#include "wire/records.h"

namespace qf::server {
namespace {

// Serves made-up ads and reports finished ones to the game server for payment. Each ad shown is an
// impression row in the store: Load creates it as Served, and Complete or Skip moves it to
// Completed or Skipped. Complete pays by sending a signed callback and translating the answer for
// the client. The row's state, changed by compare-and-move calls, settles races between requests;
// in memory the service keeps only the per-client load limit and the time of the last purge.
struct Creative {
  std::string_view title;
  std::string_view advertiser;
};

// Our own made-up advertisers; the client draws the ad from these texts and the palette number.
constexpr std::array<Creative, 6> kCreatives = {{
    {"山间清茶，一口回甘", "云岭茶舍"},
    {"周末露营装备五折起", "远山户外"},
    {"新手也能做的家常菜", "灶台小馆"},
    {"像素冒险，今夏上线", "星火游戏工作室"},
    {"早起跑步，打卡有礼", "晨跑俱乐部"},
    {"手工面包，每日现烤", "麦田烘焙"},
}};
constexpr int kPalettes = 8;

// The shape RandomHex(16) gives: 32 lowercase hex digits. Anything else is refused without asking
// the store.
bool IsImpressionId(std::string_view id) {
  return id.size() == 32 &&
         std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::optional<wire::Form> ReadBody(const Request& r) {
  wire::Form form;
  // Only the beginning is compared, so a content type followed by "; charset=utf-8" is accepted as
  // well.
  if (r.contentType.substr(0, wire::kFormContentType.size()) != wire::kFormContentType) return std::nullopt;
  if (form.Parse(r.body) != wire::FormError::None) return std::nullopt;
  return form;
}

}  // namespace

AdnetService::AdnetService(const Settings& settings, Store& store, ServerLog& log, std::string signingKey,
                           CallbackSender send, const Clock& clock)
    : settings_(settings),
      store_(store),
      log_(log),
      key_(std::move(signingKey)),
      send_(std::move(send)),
      clock_(clock),
      loads_(settings.adnetLoadLimit) {}

void AdnetService::AddRoutes(Router& router) {
  const std::size_t limit = 4096;
  // The handlers capture `this`, so the service must outlive the router's use of them.
  router.Add({"POST", RoutePath(wire::path::kAdLoad), limit, false, [this](const Request& r) { return Load(r); }});
  router.Add(
      {"POST", RoutePath(wire::path::kAdComplete), limit, false, [this](const Request& r) { return Complete(r); }});
  router.Add({"POST", RoutePath(wire::path::kAdSkip), limit, false, [this](const Request& r) { return Skip(r); }});
}

asio::awaitable<void> AdnetService::PurgeOld(std::int64_t nowMs) {
  std::int64_t last = lastPurgeMs_.load();
  // Of several loads arriving together, the exchange lets one do the purge and the others return
  // at once. With a last purge at 100000, a load at 159999 skips it and one at 160000 runs it.
  if (nowMs - last < 60000 || !lastPurgeMs_.compare_exchange_strong(last, nowMs)) co_return;
  // Covers the time in which Complete still accepts an impression: a lifetime of 600 s and an ad
  // of 15.5 s keep rows for 615500 ms. Rounding up makes sure the duration part is not shorter
  // than the rounded one Load stores.
  const std::int64_t keepMs = static_cast<std::int64_t>(settings_.impressionTtl) * 1000 +
                              static_cast<std::int64_t>(std::ceil(settings_.adDuration * 1000.0));
  // The result is ignored, so a failed purge does not fail the load that triggered it; the next
  // attempt comes a minute later at the earliest.
  co_await store_.PurgeImpressions(nowMs - keepMs);
}

asio::awaitable<Reply> AdnetService::Load(const Request& request) {
  const auto form = ReadBody(request);
  if (!form) co_return ErrorReply(400, msg::kBadRequest);
  const std::string* slot = form->Get(wire::field::kSlot);
  const std::string* user = form->Get(wire::field::kUserId);
  if (slot == nullptr || user == nullptr) co_return ErrorReply(400, msg::kBadRequest);
  // The id is only checked for form and range. Whether the account exists shows when the game
  // server answers the callback.
  const auto userId = wire::ParseDecimal(*user, 2147483647);
  if (!userId) co_return ErrorReply(400, msg::kBadRequest);
  if (*slot != settings_.adSlot) co_return ErrorReply(403, msg::kUnknownSlot);

  const std::int64_t now = clock_.NowMillis();
  // Each load stores a row and needs no account: one address must not be able to fill the disk.
  if (const int wait = loads_.Take(PeerKey(request.remote), now); wait > 0) {
    Reply busy = ErrorReply(429, msg::kTooManyRequests);
    busy.retryAfter = wait;
    co_return busy;
  }
  co_await PurgeOld(now);
  Impression imp;
  imp.id = RandomHex(16);
  imp.slot = *slot;
  imp.userId = *userId;
  imp.servedAtMs = now;
  // Rounded because a product can fall just below the whole number: 1.005 * 1000 is slightly under
  // 1005 and would be cut to 1004. The row keeps the value, so Complete judges by the duration in
  // force when the ad was served.
  imp.durationMs = static_cast<std::int64_t>(std::llround(settings_.adDuration * 1000.0));
  const StoreStatus added = co_await store_.AddImpression(imp);
  // The client learns the id only after the row is stored; otherwise Complete would not find it.
  if (added != StoreStatus::Ok) co_return StoreTrouble(added);

  const Creative& c = kCreatives[randombytes_uniform(static_cast<std::uint32_t>(kCreatives.size()))];
  const std::int64_t palette = randombytes_uniform(kPalettes);
  co_return JsonTextReply(wire::Encode(
      wire::AdImpression{imp.id, settings_.adDuration, std::string(c.title), std::string(c.advertiser), palette}));
}

asio::awaitable<Reply> AdnetService::Complete(const Request& request) {
  const auto form = ReadBody(request);
  if (!form) co_return ErrorReply(400, msg::kBadRequest);
  const std::string* id = form->Get(wire::field::kImpressionId);
  if (id == nullptr) co_return ErrorReply(400, msg::kBadRequest);
  if (!IsImpressionId(*id)) co_return ErrorReply(403, msg::kUnknownImpression);

  Impression imp;
  const StoreStatus found = co_await store_.GetImpression(*id, imp);
  if (found == StoreStatus::NotFound) co_return ErrorReply(403, msg::kUnknownImpression);
  if (found != StoreStatus::Ok) co_return StoreTrouble(found);
  // An early exit only. Another request can still change the state after this read, which the move
  // further down catches.
  if (imp.state != ImpressionState::Served) co_return ErrorReply(403, msg::kImpressionClosed);
  const std::int64_t now = clock_.NowMillis();
  // Our own clock decides whether the ad ran its length; the client's word is not taken for it.
  if (now - imp.servedAtMs < imp.durationMs) co_return ErrorReply(403, msg::kImpressionEarly);
  // With an ad of 15000 ms and a lifetime of 600 s, completion is accepted from 15000 to 615000 ms
  // after serving, both ends included.
  if (now - imp.servedAtMs > imp.durationMs + static_cast<std::int64_t>(settings_.impressionTtl) * 1000) {
    co_return ErrorReply(403, msg::kImpressionExpired);
  }
  // Claiming the impression first means two concurrent completions cannot both be paid.
  const StoreStatus moved = co_await store_.MoveImpression(*id, ImpressionState::Served, ImpressionState::Completed);
  if (moved == StoreStatus::Conflict) co_return ErrorReply(403, msg::kImpressionClosed);
  if (moved != StoreStatus::Ok) co_return StoreTrouble(moved);

  RewardNotice notice;
  notice.adUnit = imp.slot;
  notice.rewardAmount = settings_.adReward;
  notice.timestamp = clock_.NowSeconds();
  // The impression id doubles as the transaction id, so a repeated completion sends the same one.
  // The user comes from the stored row, not from this request.
  notice.transactionId = imp.id;
  notice.userId = imp.userId;
  notice.keyId = settings_.ssvKeyId;
  std::string query = SignRewardQuery(notice, key_);
  auto sending = send_(std::move(query));
  Reply answer = co_await std::move(sending);

  if (answer.status == 200) {
    // Parsing is told not to throw. A 200 whose body is not JSON, or has no whole number of
    // points, still counts as credited and reports 0 points.
    const auto j = nlohmann::json::parse(answer.body, nullptr, false);
    const std::int64_t points =
        j.is_object() && j.contains(wire::member::kPoints) && j[wire::member::kPoints].is_number_integer()
            ? j[wire::member::kPoints].get<std::int64_t>()
            : 0;
    Reply r = JsonTextReply(wire::Encode(wire::AdOutcome{true, points}));
    r.account = imp.userId;
    co_return r;
  }
  // Going back to Served lets the client call Complete again. The serving time is not renewed, so
  // the retry has to fall into the same time window.
  if (answer.status >= 500) {
    // The game server could not take it now; the same transaction id may be sent again later.
    co_await store_.MoveImpression(*id, ImpressionState::Completed, ImpressionState::Served);
    co_return ErrorReply(503, msg::kBusy);
  }
  // A refusal of the game server (daily limit, unknown account) is passed on as it is.
  const auto refusal = wire::DecodeForbiddenMessage(answer.body);
  // The impression stays Completed after a refusal and cannot be tried again. The status becomes
  // 403 whatever the game server sent, with a general message if its own is missing or empty.
  co_return ErrorReply(403, refusal && !refusal->message.empty() ? refusal->message : msg::kInternal);
}

asio::awaitable<Reply> AdnetService::Skip(const Request& request) {
  const auto form = ReadBody(request);
  if (!form) co_return ErrorReply(400, msg::kBadRequest);
  const std::string* id = form->Get(wire::field::kImpressionId);
  if (id == nullptr) co_return ErrorReply(400, msg::kBadRequest);
  if (!IsImpressionId(*id)) co_return ErrorReply(403, msg::kUnknownImpression);
  const StoreStatus moved = co_await store_.MoveImpression(*id, ImpressionState::Served, ImpressionState::Skipped);
  // Conflict alone does not tell a missing row from one in another state, so the row is read to
  // choose the message.
  if (moved == StoreStatus::Conflict) {
    Impression imp;
    const StoreStatus found = co_await store_.GetImpression(*id, imp);
    co_return found == StoreStatus::NotFound ? ErrorReply(403, msg::kUnknownImpression)
                                             : ErrorReply(403, msg::kImpressionClosed);
  }
  if (moved != StoreStatus::Ok) co_return StoreTrouble(moved);
  co_return JsonTextReply(wire::Encode(wire::AdOutcome{false, 0}));
}

}  // namespace qf::server
