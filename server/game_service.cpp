// The game's rules. Each call checks in order and changes nothing until every check has passed.
#include "game_service.h"

#include <algorithm>
#include <array>

#include "client_address.h"
#include "json_check.h"
#include "metrics.h"
#include "offload.h"
#include "password_rules.h"
#include "server_log.h"
#include "ssv.h"
#include "store_reply.h"
#include "unix_time.h"
#include "wire/form.h"
#include "wire/names.h"
#include "wire/records.h"
#include "wire/text.h"

namespace qf::server {
namespace {

constexpr std::size_t kMaxNameChars = 32;
constexpr std::size_t kMaxPasswordChars = 128;
constexpr int kMaxSaveDepth = 64;

bool IsFormBody(const Request& r) {
  const auto ct = r.contentType;
  constexpr std::string_view kForm = wire::kFormContentType;
  if (ct.size() < kForm.size()) return false;
  for (std::size_t i = 0; i < kForm.size(); ++i) {
    const char c = ct[i] >= 'A' && ct[i] <= 'Z' ? static_cast<char>(ct[i] - 'A' + 'a') : ct[i];
    if (c != kForm[i]) return false;
  }
  return ct.size() == kForm.size() || ct[kForm.size()] == ';' || ct[kForm.size()] == ' ';
}

// The form of a POST or PUT body; nothing (and a 400) when it is missing or malformed.
std::optional<wire::Form> ReadForm(const Request& r) {
  if (!IsFormBody(r)) return std::nullopt;
  wire::Form form;
  if (form.Parse(r.body) != wire::FormError::None) return std::nullopt;
  return form;
}

// A count as the wire carries it: 32 bits, never below 0.
int WireInt(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, 0, kMaxWireInt)); }

// Account ids are row numbers, far below 2^31; the wire carries them as the game reads them, in 32 bits.
int WireId(std::int64_t id) { return static_cast<int>(id); }

Reply AccountReply(std::string body, std::int64_t account) {
  Reply r = JsonTextReply(std::move(body));
  r.account = account;
  return r;
}

}  // namespace

std::optional<std::string> NormaliseEmail(std::string_view email) {
  if (email.size() < 3 || email.size() > 254) return std::nullopt;
  const auto at = email.find('@');
  if (at == std::string_view::npos || at == 0 || at > 64 || email.find('@', at + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view domain = email.substr(at + 1);
  if (domain.size() < 3 || domain.front() == '.' || domain.back() == '.' ||
      domain.find('.') == std::string_view::npos || domain.find("..") != std::string_view::npos) {
    return std::nullopt;
  }
  static constexpr std::string_view kLocalExtra = ".!#$%&'*+/=?^_`{|}~-";
  std::string out(email);
  for (std::size_t i = 0; i < out.size(); ++i) {
    char& c = out[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (i < at) {
      if (!alnum && kLocalExtra.find(c) == std::string_view::npos) return std::nullopt;
    } else if (i > at) {
      if (!alnum && c != '.' && c != '-') return std::nullopt;
    }
  }
  return out;
}

bool IsWeakPassword(std::string_view password) { return PasswordWeakness(password).has_value(); }

GameService::GameService(const Settings& settings, Store& store, ServerLog& log, HashPool& hashes, std::string ssvKey,
                         const Clock& clock)
    : settings_(settings),
      store_(store),
      log_(log),
      hashes_(hashes),
      hasher_(settings.pwhashOps, settings.pwhashMemKib),
      ssvKey_(std::move(ssvKey)),
      clock_(clock) {}

void GameService::AddRoutes(Router& router) {
  const auto form = static_cast<std::size_t>(settings_.maxFormBytes);
  // A save is percent-encoded on the wire: up to three bytes per byte, plus the "ver" field.
  const auto save = static_cast<std::size_t>(settings_.maxSaveBytes) * 3 + 1024;
  router.Add({"POST", RoutePath(wire::path::kRegister), form, true, [this](const Request& r) { return Register(r); }});
  router.Add({"POST", RoutePath(wire::path::kLogin), form, true, [this](const Request& r) { return Login(r); }});
  router.Add({"GET", RoutePath(wire::path::kRefresh), 0, true, [this](const Request& r) { return Refresh(r); }});
  router.Add({"PUT", RoutePath(wire::path::kSaved), save, true, [this](const Request& r) { return UploadSave(r); }});
  router.Add({"GET", RoutePath(wire::path::kSaved), 0, true, [this](const Request& r) { return DownloadSave(r); }});
  router.Add({"GET", RoutePath(wire::path::kBuy), 0, true, [this](const Request& r) { return Buy(r); }});
  router.Add({"GET", RoutePath(wire::path::kRewardCallback), 0, false,
              [this](const Request& r) { return RewardCallback(r); }});
}

// -1 means the item is not sold. Buy tests for a negative price, so an item priced at 0 can still
// be bought.
std::int64_t GameService::Price(std::int64_t item) const {
  switch (item) {
    case 1: return settings_.priceMedicine;
    case 2: return settings_.priceFairTicket;
    case 3: return settings_.priceHeartLoan;
    case 4: return settings_.priceCommonLoan;
    default: return -1;
  }
}

asio::awaitable<StoreStatus> GameService::Throttled(std::string_view scope, std::string_view key, int limit,
                                                    std::int64_t window, bool& over) {
  std::int64_t count = 0;
  const StoreStatus s = co_await store_.CountAttempt(scope, key, clock_.NowSeconds(), window, count);
  over = count > limit;
  co_return s;
}

asio::awaitable<std::variant<std::string, Reply>> GameService::IssueToken(std::int64_t accountId,
                                                                          std::int64_t passwordGen) {
  const std::string token = RandomHex(32);
  const std::string hash = Sha256Hex(token);
  const std::int64_t expires = clock_.NowSeconds() + settings_.tokenTtl;
  const StoreStatus s = co_await store_.AddToken(hash, accountId, passwordGen, expires);
  // The password was changed (or the account deleted) while this one was being checked: what was
  // checked is no longer a password of the account.
  if (s == StoreStatus::NotFound) co_return ErrorReply(403, msg::kWrongLogin);
  if (s != StoreStatus::Ok) co_return StoreTrouble(s);
  co_return token;
}

asio::awaitable<Reply> GameService::Register(const Request& request) {
  auto form = ReadForm(request);
  const auto signUp = form ? wire::ReadSignUpForm(std::move(*form)) : std::nullopt;
  if (!signUp) co_return ErrorReply(400, msg::kBadRequest);
  const std::string& name = signUp->name;
  const std::string& password = signUp->password;
  if (hashes_.Full()) co_return Busy();
  bool addressOver = false;
  const std::string peer = PeerKey(request.remote);  // an IPv6 host's /64 counts as one client
  const StoreStatus counted =
      co_await Throttled(scope::kAddress, peer, settings_.loginLimitAddress, settings_.loginWindow, addressOver);
  if (counted != StoreStatus::Ok) co_return StoreTrouble(counted);
  if (addressOver) co_return ErrorReply(403, msg::kTooManyAttempts);
  const std::size_t nameChars = wire::Utf8Length(name);
  if (nameChars == 0 || nameChars > kMaxNameChars || wire::HasControl(name)) co_return ErrorReply(403, msg::kBadName);
  auto normalised = NormaliseEmail(signUp->email);
  if (!normalised) co_return ErrorReply(403, msg::kBadEmail);
  if (!ConstantTimeEqual(password, signUp->password_confirmation)) co_return ErrorReply(403, msg::kPasswordMismatch);
  if (wire::Utf8Length(password) > kMaxPasswordChars) co_return ErrorReply(403, msg::kLongPassword);
  // The dictionary check reads files: on a hashing thread, like the hash.
  auto judging = hashes_.Run([pw = password] { return PasswordWeakness(pw); });
  const auto weakness = co_await std::move(judging);
  if (!weakness) co_return Busy();
  if (*weakness) co_return ErrorReply(403, **weakness);

  // A taken address is told before the costly hash; the unique index still decides a race.
  Credentials existing;
  const StoreStatus found = co_await store_.FindLogin(*normalised, existing);
  if (found == StoreStatus::Ok) co_return ErrorReply(403, msg::kEmailTaken);
  if (found != StoreStatus::NotFound) co_return StoreTrouble(found);

  auto hashing = hashes_.Run([this, pw = password] { return hasher_.Hash(pw); });
  auto hash = co_await std::move(hashing);
  if (!hash) co_return Busy();
  if (!*hash) {
    log_.Error("password hashing failed (out of memory?)");
    co_return Busy();
  }
  NewAccount account{*normalised, name, std::move(**hash), clock_.NowSeconds()};
  std::int64_t id = 0;
  const StoreStatus created = co_await store_.CreateAccount(account, id);
  if (created == StoreStatus::Conflict) co_return ErrorReply(403, msg::kEmailTaken);
  if (created != StoreStatus::Ok) co_return StoreTrouble(created);

  auto issued = co_await IssueToken(id, 0);
  if (auto* refusal = std::get_if<Reply>(&issued)) co_return std::move(*refusal);
  co_return AccountReply(wire::Encode(wire::APIRegister{WireId(id), name, std::get<std::string>(issued)}), id);
}

asio::awaitable<Reply> GameService::Login(const Request& request) {
  auto form = ReadForm(request);
  const auto login = form ? wire::ReadLoginForm(std::move(*form)) : std::nullopt;
  if (!login) co_return ErrorReply(400, msg::kBadRequest);
  const std::string& email = login->email;
  const std::string& password = login->password;
  // Shed before the throttle's writes: a flood must not cost the database either.
  if (hashes_.Full()) co_return Busy();

  // Every counter is charged before the password is checked, so parallel guesses count too. An
  // address that guesses too much is refused for this account (and, past its own limit, for all);
  // the account's other addresses are not. All the guesses on the account together past their
  // ceiling only slow it down: one attempt a second gets through, so its player is never locked out.
  const auto normalised = NormaliseEmail(email);
  const std::string emailKey = Sha256Hex(normalised ? *normalised : email);
  const std::string peer = PeerKey(request.remote);  // an IPv6 host's /64 counts as one client
  const std::string pairKey = emailKey + ":" + peer;
  bool addressOver = false;
  bool pairOver = false;
  bool accountOver = false;
  const auto window = settings_.loginWindow;
  StoreStatus s = co_await Throttled(scope::kAddress, peer, settings_.loginLimitAddress, window, addressOver);
  if (s == StoreStatus::Ok)
    s = co_await Throttled(scope::kPair, pairKey, settings_.loginLimitAccount, window, pairOver);
  if (s == StoreStatus::Ok) {
    s = co_await Throttled(scope::kAccount, emailKey, settings_.loginCeilingAccount, window, accountOver);
  }
  if (s != StoreStatus::Ok) co_return StoreTrouble(s);
  if (addressOver || pairOver) co_return ErrorReply(403, msg::kTooManyAttempts);
  if (accountOver) {
    bool paced = false;
    s = co_await Throttled(scope::kPace, emailKey, 1, 1, paced);
    if (s != StoreStatus::Ok) co_return StoreTrouble(s);
    if (paced) {
      Reply r = ErrorReply(403, msg::kAccountBusy);
      r.retryAfter = 1;
      co_return r;
    }
  }

  Credentials cred;
  StoreStatus found = StoreStatus::NotFound;
  if (normalised && password.size() <= kMaxPasswordChars * 4) found = co_await store_.FindLogin(*normalised, cred);
  if (found != StoreStatus::Ok && found != StoreStatus::NotFound) co_return StoreTrouble(found);
  const std::string pw = password;
  const bool known = found == StoreStatus::Ok;
  const std::string hash = cred.passwordHash;
  auto checking = hashes_.Run([this, pw, hash, known] {
    if (!known) {
      hasher_.VerifyDummy(pw);  // same cost as a real check, so unknown addresses are not revealed by timing
      return false;
    }
    return hasher_.Verify(hash, pw);
  });
  const auto ok = co_await std::move(checking);
  if (!ok) co_return Busy();
  if (!*ok) co_return ErrorReply(403, msg::kWrongLogin);

  co_await store_.ClearAttempts(scope::kPair, pairKey);
  if (hasher_.NeedsRehash(hash)) {
    // The cost settings changed since this password was set: store it at the current cost (when
    // the queue has room; the next login tries again otherwise).
    auto rehashing = hashes_.Run([this, pw] { return hasher_.Hash(pw); });
    const auto fresh = co_await std::move(rehashing);
    if (fresh && *fresh) co_await store_.SetPasswordHash(cred.id, **fresh, cred.passwordGen);
  }
  co_await store_.DropExpiredTokens(cred.id, clock_.NowSeconds());

  auto issued = co_await IssueToken(cred.id, cred.passwordGen);
  if (auto* refusal = std::get_if<Reply>(&issued)) co_return std::move(*refusal);
  co_return AccountReply(
      wire::Encode(wire::APIAccount{WireId(cred.id), WireInt(cred.points), cred.name, std::get<std::string>(issued)}),
      cred.id);
}

// Accepts just the form IssueToken hands out: 7 characters of scheme and 64 of token, 71 in all.
// Other headers are turned away without a store call.
std::optional<std::string> GameService::TokenHash(const Request& request) {
  const std::string_view auth = request.authorization;
  constexpr std::size_t kSchemeLen = 7;  // "Bearer "
  if (auth.size() != kSchemeLen + 64 ||
      (auth.substr(0, kSchemeLen) != "Bearer " && auth.substr(0, kSchemeLen) != "bearer ")) {
    return std::nullopt;
  }
  const std::string_view token = auth.substr(kSchemeLen);
  // Upper-case digits are refused because tokens are issued in lower case, and the same value in
  // capitals would have a different hash.
  const bool hex =
      std::all_of(token.begin(), token.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
  if (!hex) return std::nullopt;
  // Only the token's hash is stored and looked up; the lookup itself reveals nothing about the token.
  return Sha256Hex(token);
}

asio::awaitable<std::variant<AccountView, Reply>> GameService::Authenticate(const Request& request) {
  const auto hash = TokenHash(request);
  if (!hash) co_return ErrorReply(401, msg::kUnauthorized);
  AccountView account;
  const StoreStatus s = co_await store_.AccountByToken(*hash, clock_.NowSeconds(), account);
  if (s == StoreStatus::NotFound) co_return ErrorReply(401, msg::kUnauthorized);
  if (s != StoreStatus::Ok) co_return StoreTrouble(s);
  co_return account;
}

Reply GameService::RefreshReply(const AccountView& a) const {
  wire::APIRefresh reply;
  reply.v = settings_.minVersion;
  reply.l = a.adDay == UtcDay(clock_.NowSeconds()) ? WireInt(a.adCount) : 0;
  reply.p = WireInt(a.points);
  reply.n = a.name;
  reply.t = notices_ != nullptr ? *notices_->Text() : settings_.notice;
  // The shop's prices as this server charges them, keyed by item id: an addition that older games
  // ignore, so the shop shows what a purchase will cost.
  for (int item = 1; item <= 4; ++item) reply.prices[item] = static_cast<int>(Price(item));
  return AccountReply(wire::Encode(reply), a.id);
}

asio::awaitable<Reply> GameService::Refresh(const Request& request) {
  auto auth = co_await Authenticate(request);
  // The refusal is already complete and is passed on as it is. std::get on the next line would
  // throw if it were reached with a Reply held.
  if (auto* reply = std::get_if<Reply>(&auth)) co_return std::move(*reply);
  co_return RefreshReply(std::get<AccountView>(auth));
}

asio::awaitable<Reply> GameService::UploadSave(const Request& request) {
  auto auth = co_await Authenticate(request);
  if (auto* reply = std::get_if<Reply>(&auth)) co_return std::move(*reply);
  const AccountView& account = std::get<AccountView>(auth);
  auto form = ReadForm(request);
  const auto upload = form ? wire::ReadSaveUpload(std::move(*form)) : std::nullopt;
  if (!upload) co_return ErrorReply(400, msg::kBadRequest);
  if (static_cast<std::int64_t>(upload->save.size()) > settings_.maxSaveBytes) {
    co_return ErrorReply(413, msg::kSaveTooLarge);
  }
  if (!IsJsonObject(upload->save, kMaxSaveDepth)) co_return ErrorReply(400, msg::kBadSave);
  const StoreStatus stored = co_await store_.PutSave(account.id, upload->ver, upload->save, clock_.NowSeconds());
  if (stored == StoreStatus::NotFound) co_return ErrorReply(401, msg::kUnauthorized);  // deleted meanwhile
  if (stored != StoreStatus::Ok) co_return StoreTrouble(stored);
  Reply r = TextReply(std::string(wire::kDone));
  r.account = account.id;
  co_return r;
}

asio::awaitable<Reply> GameService::DownloadSave(const Request& request) {
  const auto hash = TokenHash(request);
  if (!hash) co_return ErrorReply(401, msg::kUnauthorized);
  // The login check and the save in one read: this is the heaviest call players make.
  AccountView account;
  Reply r;
  bool hasSave = false;
  const StoreStatus s = co_await store_.AccountAndSaveByToken(*hash, clock_.NowSeconds(), account, r.body, hasSave);
  if (s == StoreStatus::NotFound) co_return ErrorReply(401, msg::kUnauthorized);
  if (s != StoreStatus::Ok) co_return StoreTrouble(s);
  if (!hasSave) r = TextReply("");  // no game stored: see wire::HoldsNoSave
  r.account = account.id;
  co_return r;
}

asio::awaitable<Reply> GameService::Buy(const Request& request) {
  auto auth = co_await Authenticate(request);
  if (auto* reply = std::get_if<Reply>(&auth)) co_return std::move(*reply);
  AccountView account = std::get<AccountView>(auth);
  wire::Form query;
  if (query.Parse(request.query) != wire::FormError::None) co_return ErrorReply(400, msg::kBadRequest);
  const std::string* idText = query.Get(wire::field::kItem);
  if (idText == nullptr) co_return ErrorReply(400, msg::kBadRequest);
  // A number outside the shop is a refusal; text that is no number at all is a malformed request.
  const bool negative = !idText->empty() && idText->front() == '-';
  const std::string_view digits = std::string_view(*idText).substr(negative ? 1 : 0);
  const bool numeric = !digits.empty() && digits.size() <= 18 &&
                       std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!numeric) co_return ErrorReply(400, msg::kBadRequest);
  const auto item = negative ? std::optional<std::int64_t>() : wire::ParseDecimal(digits, 1000);
  const std::int64_t price = item ? Price(*item) : -1;
  if (price < 0) co_return ErrorReply(403, msg::kUnknownItem);

  std::int64_t balance = 0;
  const StoreStatus s =
      co_await store_.Purchase(account.id, static_cast<int>(*item), price, clock_.NowSeconds(), balance);
  if (s == StoreStatus::Short) co_return ErrorReply(403, msg::kNotEnoughPoints);
  if (s == StoreStatus::NotFound) co_return ErrorReply(401, msg::kUnauthorized);  // also: deleted meanwhile
  if (s != StoreStatus::Ok) co_return StoreTrouble(s);
  Metrics::Get().purchases.fetch_add(1, std::memory_order_relaxed);
  Metrics::Get().pointsSpent.fetch_add(static_cast<std::uint64_t>(price), std::memory_order_relaxed);
  account.points = balance;
  co_return RefreshReply(account);
}

asio::awaitable<Reply> GameService::RewardCallback(const Request& request) {
  RewardNotice notice;
  switch (ReadRewardQuery(request.query, settings_.ssvKeyId, ssvKey_, notice)) {
    case SsvError::None: break;
    case SsvError::Malformed: co_return ErrorReply(400, msg::kBadRequest);
    case SsvError::UnknownKey:
    case SsvError::BadSignature: co_return ErrorReply(403, msg::kBadSignature);
  }
  const std::int64_t now = clock_.NowSeconds();
  // The transaction id stops replays within the window; the window stops replays of old callbacks
  // whose ids might one day be purged.
  if (notice.timestamp < now - settings_.ssvWindow || notice.timestamp > now + settings_.ssvWindow) {
    co_return ErrorReply(403, msg::kStaleCallback);
  }
  if (notice.adUnit != settings_.adSlot) co_return ErrorReply(403, msg::kUnknownSlot);
  if (notice.userId <= 0) co_return ErrorReply(403, msg::kUnknownUser);

  AdCredit credit{notice.userId, notice.transactionId, settings_.pointsPerAd, UtcDay(now), settings_.adDailyLimit, now};
  std::int64_t balance = 0;
  std::int64_t count = 0;
  const StoreStatus s = co_await store_.CreditAd(credit, balance, count);
  switch (s) {
    case StoreStatus::Ok: break;
    case StoreStatus::NotFound: co_return ErrorReply(403, msg::kUnknownUser);
    case StoreStatus::Conflict: co_return ErrorReply(403, msg::kDuplicateReward);
    case StoreStatus::Limit: co_return ErrorReply(403, msg::kAdLimit);
    default: co_return StoreTrouble(s);
  }
  Metrics::Get().adsCredited.fetch_add(1, std::memory_order_relaxed);
  nlohmann::ordered_json body;
  body[wire::member::kCredited] = true;
  body[wire::member::kPoints] = settings_.pointsPerAd;
  body[wire::member::kNewBalance] = WireInt(balance);
  body[wire::member::kAdCount] = WireInt(count);
  Reply r = JsonReply(body);
  r.account = notice.userId;
  co_return r;
}

}  // namespace qf::server
