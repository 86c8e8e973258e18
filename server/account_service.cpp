// Deleting an account and changing its password. Both are throttled like logins, per e-mail and per
// address, so a stolen token cannot be used to guess the password.
#include "account_service.h"

#include "form.h"
#include "game_service.h"
#include "metrics.h"
#include "offload.h"
#include "server_log.h"
#include "unix_time.h"

namespace qf::server {
namespace {

// Counted by Utf8Length for a new password. CheckPassword uses 4 times this number, 512, as its
// bound in bytes, because one UTF-8 character takes at most four.
constexpr std::size_t kMaxPasswordChars = 128;

// Gives nothing both for another media type and for a body that does not parse; the callers answer
// 400 either way.
std::optional<Form> ReadAccountForm(const Request& r) {
  // Without a semicolon find() gives npos and the whole value is kept.
  // "Application/X-WWW-Form-Urlencoded ; charset=utf-8" is cut at the semicolon, loses its
  // trailing space and is then lowered, so it matches.
  std::string ct(r.contentType.substr(0, r.contentType.find(';')));
  while (!ct.empty() && ct.back() == ' ') ct.pop_back();
  // Media types are case-insensitive. Lowering by hand touches ASCII letters only and does not
  // depend on the locale.
  for (char& c : ct) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  if (ct != "application/x-www-form-urlencoded") return std::nullopt;
  Form form;
  if (form.Parse(r.body) != FormError::None) return std::nullopt;
  return form;
}

Reply Internal() { return ErrorReply(500, msg::kInternal); }

}  // namespace

AccountService::AccountService(const Settings& settings, Store& store, MaintenanceStore& maintenance, ServerLog& log,
                               asio::thread_pool& hashPool)
    : settings_(settings),
      store_(store),
      maintenance_(maintenance),
      log_(log),
      hashPool_(hashPool),
      hasher_(settings.pwhashOps, settings.pwhashMemKib) {}

void AccountService::AddRoutes(Router& router) {
  const auto form = static_cast<std::size_t>(settings_.maxFormBytes);
  router.Add({"POST", "/api/account/delete", form, true, [this](const Request& r) { return DeleteAccount(r); }});
  router.Add({"POST", "/api/account/password", form, true, [this](const Request& r) { return ChangePassword(r); }});
}

// Both parameters are references held across several suspensions, so the caller must keep the
// request and the form alive until this ends. The two handlers do so by awaiting it while the form
// sits in their own coroutine frame.
asio::awaitable<std::variant<AccountService::Checked, Reply>> AccountService::CheckPassword(
    const Request& request, const std::string& password) {
  const auto tokenHash = GameService::TokenHash(request);
  if (!tokenHash) co_return ErrorReply(401, msg::kUnauthorized);
  AccountView account;
  auto looking = store_.AccountByToken(*tokenHash, UnixSeconds(), account);
  const StoreStatus found = co_await std::move(looking);
  if (found == StoreStatus::NotFound) co_return ErrorReply(401, msg::kUnauthorized);
  if (found != StoreStatus::Ok) co_return Internal();
  // The pool task writes these two through references. They live in the coroutine frame and are
  // read only after the co_await below.
  std::string email;
  std::string hash;
  // The maintenance store answers on its own blocking connection: off the I/O thread.
  auto reading = Offload(hashPool_, [this, id = account.id, &email, &hash] { return maintenance_.LoginOf(id, email, hash); });
  const StoreStatus login = co_await std::move(reading);
  // The account can vanish between the two lookups; the answer is then the same as for a dead
  // token.
  if (login == StoreStatus::NotFound) co_return ErrorReply(401, msg::kUnauthorized);
  if (login != StoreStatus::Ok) co_return Internal();

  // The throttling row is keyed by the digest of the address. The admin commands derive the key
  // the same way, so both places must change together.
  Checked checked{account.id, *tokenHash, Sha256Hex(email)};
  const std::int64_t now = UnixSeconds();
  std::int64_t byAddress = 0;
  std::int64_t byEmail = 0;
  // Attempts are counted before the password is verified, so a correct one counts too, and
  // parallel guesses are counted before any of them costs a hash.
  auto countingAddress = store_.CountAttempt("address", request.remote, now, settings_.loginWindow, byAddress);
  const StoreStatus address = co_await std::move(countingAddress);
  auto countingEmail = store_.CountAttempt("email", checked.emailKey, now, settings_.loginWindow, byEmail);
  const StoreStatus emailCount = co_await std::move(countingEmail);
  if (address != StoreStatus::Ok || emailCount != StoreStatus::Ok) co_return Internal();
  // A count equal to the limit still passes: with a limit of 10, 10 goes on and 11 is refused.
  if (byAddress > settings_.loginLimitAddress || byEmail > settings_.loginLimitAccount) {
    co_return ErrorReply(403, msg::kTooManyAttempts);
  }
  // A password of 513 bytes is not hashed at all, yet it gets the same answer as a wrong one.
  const bool plausible = password.size() <= kMaxPasswordChars * 4;
  // The hash and the password are copied into the task, so it does not depend on the caller's
  // strings.
  auto checking = Offload(hashPool_, [this, hash, password, plausible] {
    return plausible && hasher_.Verify(hash, password);
  });
  const bool ok = co_await std::move(checking);
  if (!ok) co_return ErrorReply(403, msg::kWrongPassword);
  co_return checked;
}

asio::awaitable<Reply> AccountService::DeleteAccount(const Request& request) {
  // The token is checked before the form, so a signed-out game learns that first.
  if (!GameService::TokenHash(request)) co_return ErrorReply(401, msg::kUnauthorized);
  const auto form = ReadAccountForm(request);
  if (!form) co_return ErrorReply(400, msg::kBadRequest);
  // Points into the form, which must therefore stay in place until CheckPassword is done.
  const std::string* password = form->Get("password");
  if (password == nullptr) co_return ErrorReply(400, msg::kBadRequest);
  auto checking = CheckPassword(request, *password);
  auto checked = co_await std::move(checking);
  if (auto* reply = std::get_if<Reply>(&checked)) co_return std::move(*reply);
  const Checked& c = std::get<Checked>(checked);

  // The attempt counters are keyed by the e-mail digest and not by the id, so the call takes both.
  auto deleting = Offload(hashPool_, [this, c] { return maintenance_.DeleteAccount(c.accountId, c.emailKey); });
  const StoreStatus s = co_await std::move(deleting);
  // The account was there a moment ago, so this is a concurrent deletion.
  if (s == StoreStatus::NotFound) co_return ErrorReply(401, msg::kUnauthorized);
  if (s != StoreStatus::Ok) co_return Internal();
  Metrics::Get().accountsDeleted.fetch_add(1, std::memory_order_relaxed);
  log_.Info("account " + std::to_string(c.accountId) + " deleted by its player");
  Reply r = TextReply("1");
  r.account = c.accountId;
  co_return r;
}

asio::awaitable<Reply> AccountService::ChangePassword(const Request& request) {
  if (!GameService::TokenHash(request)) co_return ErrorReply(401, msg::kUnauthorized);
  const auto form = ReadAccountForm(request);
  if (!form) co_return ErrorReply(400, msg::kBadRequest);
  const std::string* password = form->Get("password");
  const std::string* fresh = form->Get("new_password");
  if (password == nullptr || fresh == nullptr) co_return ErrorReply(400, msg::kBadRequest);
  // The new password's rules come before the costly check of the old one.
  if (Utf8Length(*fresh) > kMaxPasswordChars) co_return ErrorReply(403, msg::kLongPassword);
  if (IsWeakPassword(*fresh)) co_return ErrorReply(403, msg::kWeakPassword);
  // Compares the two submitted fields only. It runs before the current password is verified, so
  // this answer does not tell whether that one is right.
  if (ConstantTimeEqual(*password, *fresh)) co_return ErrorReply(403, msg::kSamePassword);
  auto checking = CheckPassword(request, *password);
  auto checked = co_await std::move(checking);
  if (auto* reply = std::get_if<Reply>(&checked)) co_return std::move(*reply);
  const Checked c = std::get<Checked>(checked);

  const std::string pw = *fresh;
  auto hashing = Offload(hashPool_, [this, pw] { return hasher_.Hash(pw); });
  auto hash = co_await std::move(hashing);
  // Nothing has been replaced yet, so the old password still works and the player can try again.
  if (!hash) {
    log_.Error("password hashing failed (out of memory?)");
    co_return ErrorReply(503, msg::kBusy);
  }
  // Every other session ends with the old password; this one goes on.
  const std::string newHash = *hash;
  auto replacing = Offload(hashPool_, [this, c, newHash] { return maintenance_.ReplacePassword(c.accountId, newHash, c.tokenHash); });
  const StoreStatus s = co_await std::move(replacing);
  if (s == StoreStatus::NotFound) co_return ErrorReply(401, msg::kUnauthorized);
  if (s != StoreStatus::Ok) co_return Internal();
  // Only the e-mail counter is cleared; the address counter may hold attempts on other accounts.
  // The password is already changed here, so the outcome does not alter the reply.
  auto clearing = store_.ClearAttempts("email", c.emailKey);
  co_await std::move(clearing);
  Reply r = TextReply("1");
  r.account = c.accountId;
  co_return r;
}

}  // namespace qf::server
