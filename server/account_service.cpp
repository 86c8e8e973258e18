// Deleting an account and changing its password. Both check the current password, throttled per
// token, so a stolen token cannot be used to guess it, and both act only while that password is
// still the current one.
#include "account_service.h"

#include "game_service.h"
#include "metrics.h"
#include "password_rules.h"
#include "server_log.h"
#include "store_reply.h"
#include "unix_time.h"
#include "wire/form.h"
#include "wire/names.h"
#include "wire/records.h"
#include "wire/text.h"

namespace qf::server {
namespace {

// Serves the two POST routes with which a signed-in player deletes the account or changes its
// password. Both handlers turn down a request without a token, then read the form, then rely on
// CheckPassword, which counts the attempt and verifies the current password on the hash pool. On
// success it returns the account together with the password generation it verified. The final
// store call takes that generation back and reports a conflict if the password changed meanwhile,
// which is possible because other requests can run at each co_await.
constexpr std::size_t kMaxPasswordChars = 128;

// Gives nothing for a wrong content type or a body that does not parse; both handlers answer that
// with 400. Parameters, trailing spaces and letter case do not matter: "Text/Plain ;
// charset=utf-8" would be compared as "text/plain".
std::optional<wire::Form> ReadAccountForm(const Request& r) {
  std::string ct(r.contentType.substr(0, r.contentType.find(';')));
  while (!ct.empty() && ct.back() == ' ') ct.pop_back();
  for (char& c : ct) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  if (ct != wire::kFormContentType) return std::nullopt;
  wire::Form form;
  if (form.Parse(r.body) != wire::FormError::None) return std::nullopt;
  return form;
}

}  // namespace

AccountService::AccountService(const Settings& settings, Store& store, ServerLog& log, HashPool& hashes,
                               const Clock& clock)
    : settings_(settings),
      store_(store),
      log_(log),
      hashes_(hashes),
      clock_(clock),
      hasher_(settings.pwhashOps, settings.pwhashMemKib) {}

// The handlers capture this, so the service must outlive the router's use of them.
void AccountService::AddRoutes(Router& router) {
  const auto form = static_cast<std::size_t>(settings_.maxFormBytes);
  router.Add({"POST", RoutePath(wire::path::kDeleteAccount), form, true,
              [this](const Request& r) { return DeleteAccount(r); }});
  router.Add({"POST", RoutePath(wire::path::kChangePassword), form, true,
              [this](const Request& r) { return ChangePassword(r); }});
}

// Yields either the verified identity or a finished error reply, which the callers send unchanged.
// Cheap refusals come first and the costly hash comes last.
asio::awaitable<std::variant<AccountService::Checked, Reply>> AccountService::CheckPassword(
    const Request& request, const std::string& password) {
  const auto tokenHash = GameService::TokenHash(request);
  if (!tokenHash) co_return ErrorReply(401, msg::kUnauthorized);
  // Turning the request away here spends no store access and no counted attempt. The pool may
  // still refuse the job later, so the result of Run is checked as well.
  if (hashes_.Full()) co_return Busy();
  AccountView account;
  auto looking = store_.AccountByToken(*tokenHash, clock_.NowSeconds(), account);
  const StoreStatus found = co_await std::move(looking);
  if (found == StoreStatus::NotFound) co_return ErrorReply(401, msg::kUnauthorized);
  if (found != StoreStatus::Ok) co_return StoreTrouble(found);
  Credentials login;
  std::string email;
  auto reading = store_.LoginOf(account.id, login, email);
  const StoreStatus read = co_await std::move(reading);
  // The account can disappear between the two lookups; the token is then as good as unknown.
  if (read == StoreStatus::NotFound) co_return ErrorReply(401, msg::kUnauthorized);
  if (read != StoreStatus::Ok) co_return StoreTrouble(read);

  std::int64_t checks = 0;
  // Counted before the password is verified, so guesses sent in parallel cannot all slip in ahead
  // of the count. Correct passwords count too.
  auto counting = store_.CountAttempt(scope::kToken, *tokenHash, clock_.NowSeconds(), settings_.loginWindow, checks);
  const StoreStatus counted = co_await std::move(counting);
  if (counted != StoreStatus::Ok) co_return StoreTrouble(counted);
  // With a limit of 5, a count of 5 still goes through and a count of 6 is refused before any
  // hashing.
  if (checks > settings_.loginLimitAccount) co_return ErrorReply(403, msg::kTooManyAttempts);
  // A UTF-8 character takes at most 4 bytes, so more than 128 * 4 = 512 bytes cannot be a
  // permitted password. Such input is not hashed and comes out as a wrong password.
  const bool plausible = password.size() <= kMaxPasswordChars * 4;
  // The job gets its own copies of the hash and the password, so it does not depend on the
  // caller's strings.
  auto checking = hashes_.Run(
      [this, hash = login.passwordHash, password, plausible] { return plausible && hasher_.Verify(hash, password); });
  const auto ok = co_await std::move(checking);
  // Two answers are nested here: an empty result means the pool did not do the job, while a false
  // inside it means the password did not match.
  if (!ok) co_return Busy();
  if (!*ok) co_return ErrorReply(403, msg::kWrongPassword);
  co_return Checked{account.id, *tokenHash, Sha256Hex(email), login.passwordGen};
}

asio::awaitable<Reply> AccountService::DeleteAccount(const Request& request) {
  // The token is checked before the form, so a signed-out game learns that first.
  if (!GameService::TokenHash(request)) co_return ErrorReply(401, msg::kUnauthorized);
  auto form = ReadAccountForm(request);
  const auto deletion = form ? wire::ReadAccountDeletion(std::move(*form)) : std::nullopt;
  if (!deletion) co_return ErrorReply(400, msg::kBadRequest);
  auto checking = CheckPassword(request, deletion->password);
  auto checked = co_await std::move(checking);
  if (auto* reply = std::get_if<Reply>(&checked)) co_return std::move(*reply);
  const Checked c = std::get<Checked>(checked);

  // Passing the verified generation ties the deletion to the password just checked, not merely to
  // the account.
  auto deleting = store_.DeleteAccount(c.accountId, c.emailKey, c.passwordGen);
  const StoreStatus s = co_await std::move(deleting);
  if (s == StoreStatus::NotFound) co_return ErrorReply(401, msg::kUnauthorized);
  // The password was changed since it was checked: the one given is no longer the password.
  if (s == StoreStatus::Conflict) co_return ErrorReply(403, msg::kWrongPassword);
  if (s != StoreStatus::Ok) co_return StoreTrouble(s);
  Metrics::Get().accountsDeleted.fetch_add(1, std::memory_order_relaxed);
  log_.Info("account " + std::to_string(c.accountId) + " deleted by its player");
  Reply r = TextReply(std::string(wire::kDone));
  r.account = c.accountId;
  co_return r;
}

// Uses up to three pool jobs in turn: judging the new password, verifying the current one and
// hashing the new one. Each can be refused, and the player then gets a busy reply with the old
// password still in force.
asio::awaitable<Reply> AccountService::ChangePassword(const Request& request) {
  const auto tokenHash = GameService::TokenHash(request);
  if (!tokenHash) co_return ErrorReply(401, msg::kUnauthorized);
  auto form = ReadAccountForm(request);
  const auto change = form ? wire::ReadPasswordChange(std::move(*form)) : std::nullopt;
  if (!change) co_return ErrorReply(400, msg::kBadRequest);
  const std::string& password = change->password;
  const std::string& fresh = change->new_password;
  // The new password's rules come before the costly check of the old one, but only for a player
  // signed in: the judging takes a hashing thread, which a made-up token must not get.
  {
    AccountView account;
    auto looking = store_.AccountByToken(*tokenHash, clock_.NowSeconds(), account);
    const StoreStatus found = co_await std::move(looking);
    if (found == StoreStatus::NotFound) co_return ErrorReply(401, msg::kUnauthorized);
    if (found != StoreStatus::Ok) co_return StoreTrouble(found);
  }
  // Counts characters, not bytes, and comes before the judging so that an overlong password takes
  // no hashing thread.
  if (wire::Utf8Length(fresh) > kMaxPasswordChars) co_return ErrorReply(403, msg::kLongPassword);
  auto judging = hashes_.Run([pw = fresh] { return PasswordWeakness(pw); });
  const auto weakness = co_await std::move(judging);
  if (!weakness) co_return Busy();
  // The outer value says that the judging ran; the inner one is present only for a weak password
  // and is the message to send.
  if (*weakness) co_return ErrorReply(403, **weakness);
  // Compares just the two submitted strings, so it reveals nothing about the stored password and
  // uses up no attempt.
  if (ConstantTimeEqual(password, fresh)) co_return ErrorReply(403, msg::kSamePassword);
  // Looks the token up afresh, which matters because the session may have ended while the new
  // password was being judged.
  auto checking = CheckPassword(request, password);
  auto checked = co_await std::move(checking);
  if (auto* reply = std::get_if<Reply>(&checked)) co_return std::move(*reply);
  const Checked c = std::get<Checked>(checked);

  auto hashing = hashes_.Run([this, pw = fresh] { return hasher_.Hash(pw); });
  const auto hash = co_await std::move(hashing);
  if (!hash) co_return Busy();
  // The pool ran the job but no hash came out. Stopping here keeps an unusable hash from reaching
  // the store.
  if (!*hash) {
    log_.Error("password hashing failed (out of memory?)");
    co_return Busy();
  }
  // Every other session ends with the old password, also those of logins still being checked
  // against it; this one goes on.
  auto replacing = store_.ReplacePassword(c.accountId, **hash, c.passwordGen, c.tokenHash);
  const StoreStatus s = co_await std::move(replacing);
  if (s == StoreStatus::NotFound) co_return ErrorReply(401, msg::kUnauthorized);
  // Another change came first: if generation 7 was verified and the account has since moved on to
  // 8, the password given here is out of date.
  if (s == StoreStatus::Conflict) co_return ErrorReply(403, msg::kWrongPassword);
  if (s != StoreStatus::Ok) co_return StoreTrouble(s);
  // A successful change resets this token's count, so the player's own earlier mistakes no longer
  // weigh. The outcome is ignored because the password is already replaced; a failure here must
  // not be reported as a failed change.
  auto clearing = store_.ClearAttempts(scope::kToken, c.tokenHash);
  co_await std::move(clearing);
  Reply r = TextReply(std::string(wire::kDone));
  r.account = c.accountId;
  co_return r;
}

}  // namespace qf::server
