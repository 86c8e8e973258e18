// The account's server routines and the checks in front of them.
#include "online/account_service.h"

#include <algorithm>
#include <chrono>

#include "core/data_manager.h"
#include "core/support_manager.h"
#include "i18/builtin_texts.h"
#include "i18/format.h"
#include "online/shop.h"
#include "persistence/file_game_store.h"
#include "persistence/records_json.h"
#include "platform/clock.h"
#include "platform/http_client.h"
#include "platform/log.h"
#include "wire/names.h"
#include "wire/records.h"

namespace qf {
namespace {

constexpr std::int64_t kRepeatPressMs = 700;      // presses closer than this are one double press
constexpr std::int64_t kNoticeInterval = 259200;  // three days: a notice is shown at most this often

// A steady clock does not jump when the system time is changed, so the gap between two presses
// stays true.
std::int64_t SteadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// True when the UTF-8 text holds only white space (ASCII and the Unicode spaces), as a typed field
// with nothing in it but spaces.
bool IsBlank(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    char32_t cp = 0;
    std::size_t n = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c >> 5) == 0x6 && i + 1 < text.size()) {
      cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
      n = 2;
    } else if ((c >> 4) == 0xE && i + 2 < text.size()) {
      cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
           (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
      n = 3;
    } else {
      return false;
    }
    const bool space = (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
                       (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
                       cp == 0x3000;
    if (!space) return false;
    i += n;
  }
  return true;
}

}  // namespace

// self_ is a shared cell holding this pointer. Dialog callbacks keep a weak reference to it, so
// they can tell whether the service still exists when the player answers.
AccountService::AccountService(DataManager& dm, HttpClient& http, AccountView& view)
    : dm_(dm),
      http_(http),
      view_(view),
      online_(dm),
      monotonicMs_(SteadyMs),
      self_(std::make_shared<AccountService*>(this)) {}

// The cell is emptied before the routines are destroyed, so a callback that still manages to lock
// it finds null and does nothing.
AccountService::~AccountService() {
  // Requests still in flight are abandoned with their routines.
  *self_ = nullptr;
  routines_.clear();
}

ConfigData& AccountService::config() const { return dm_.config; }

std::string AccountService::Text(std::string_view key) const { return dm_.i18 ? dm_.i18->GetText(key) : std::string(); }

// Wall-clock seconds for the notice interval, from the clock service when one is set and from the
// system clock otherwise.
std::int64_t AccountService::Now() const {
  const Clock* clock = dm_.services().clock;
  if (clock) return clock->NowUnixSeconds();
  return SystemClock().NowUnixSeconds();
}

void AccountService::Alert(const std::string& titleKey, const std::string& textKey) {
  if (SupportManager* sm = dm_.dialogs()) sm->SetAlert(Text(titleKey), Text(textKey));
}

// More than a query: when userID is 0 it also shows the login alert, so callers just return on
// true.
bool AccountService::IsGuest() {
  if (config().userID != 0) return false;
  Alert("needLoginTitle", "needLoginInfo");
  return true;
}

bool AccountService::LoginFilled(const std::string& email, const std::string& password) {
  // An empty field is told here; the server is not asked.
  if (!IsBlank(email) && !password.empty()) return true;
  Alert("Config.loginEmptyTitle", "Config.loginEmptyInfo");
  return false;
}

// Every request routine calls this first and leaves at once on false, without EndAsync, because
// the busy state then belongs to the request already out. After true, EndAsync must be reached on
// every path, or all later requests are dropped.
bool AccountService::BeginAsync() {
  if (inAsync_) return false;  // one request at a time; the press is dropped silently
  inAsync_ = true;
  view_.SetBusy(true);
  return true;
}

void AccountService::EndAsync() {
  inAsync_ = false;
  view_.SetBusy(false);
  view_.DrawAccountPanels();
}

// Takes ownership of a routine so that it lives while it waits for its reply. Destroying the
// stored Routine abandons the request, as the destructor does.
void AccountService::Keep(Routine routine) {
  // Finished routines wait at their end until here; the one just started may still be running.
  routines_.erase(std::remove_if(routines_.begin(), routines_.end(), [](const Routine& r) { return r.done(); }),
                  routines_.end());
  if (!routine.done()) routines_.push_back(std::move(routine));
}

void AccountService::SignUp(const std::string& email, const std::string& password) {
  // inAsync_ is tested first, so a press during a request raises no empty-field alert either.
  if (!inAsync_ && LoginFilled(email, password)) Keep(SignUpRoutine(email, password));
}

void AccountService::Login(const std::string& email, const std::string& password) {
  if (!inAsync_ && LoginFilled(email, password)) Keep(LoginRoutine(email, password));
}

// Has no IsGuest check, so it raises no login alert.
void AccountService::RefreshPoint() { Keep(RefreshPointRoutine()); }

void AccountService::UploadSave() {
  if (!IsGuest()) Keep(UploadSaveRoutine());
}

void AccountService::DownloadSave() {
  if (!IsGuest()) Keep(DownloadSaveRoutine());
}

void AccountService::Buy(int id) {
  if (IsGuest()) return;
  const SaveData* save = dm_.save.get();
  if (!save) return;
  if (auto refusal = RefuseShopItem(*save, id)) {
    Alert(refusal->titleKey, refusal->textKey);
    return;
  }
  // The second press of a double press is not a second purchase, even when the first has already
  // been answered.
  const std::int64_t now = monotonicMs_();
  if (id == lastBuyId_ && lastBuyPressMs_ && now - *lastBuyPressMs_ < kRepeatPressMs) return;
  if (inAsync_) return;  // dropped silently, as every press while a request is out
  lastBuyId_ = id;
  lastBuyPressMs_ = now;
  if (prices_.count(id)) {
    AskToBuy(id);
  } else {
    Keep(PricesThenAskRoutine(id));
  }
}

// Points are spent for good: the item, its price and the balance it leaves are asked first. A
// balance that does not cover the price is told here, with both figures, and nothing is sent.
void AccountService::AskToBuy(int id) {
  SupportManager* sm = dm_.dialogs();
  const auto price = prices_.find(id);
  if (!sm || price == prices_.end()) return;
  const std::string item = Text("Config.shop" + std::to_string(id));
  const int balance = config().point;
  if (balance < price->second) {
    sm->SetAlert(Text("Config.buyShortTitle"), Format(Text("Config.buyShortInfo"), item, price->second, balance));
    return;
  }
  std::weak_ptr<AccountService*> self = self_;
  sm->SetConfirm(Format(Text("Config.buyAskTitle"), item),
                 Format(Text("Config.buyAskInfo"), item, price->second, balance - price->second), [self, id] {
                   auto s = self.lock();
                   if (!s || !*s || (*s)->inAsync_ || !(*s)->dm_.save) return;
                   if (auto refusal = RefuseShopItem(*(*s)->dm_.save, id)) return;  // taken meanwhile
                   (*s)->Keep((*s)->BuyRoutine(id));
                 });
}

// The repeated password is compared only here; the request carries just the current and the new
// one.
void AccountService::ChangePassword(const std::string& current, const std::string& fresh, const std::string& again) {
  if (IsGuest()) return;
  if (current.empty()) {
    Alert("Config.passwordNeededTitle", "Config.passwordNeededInfo");
    return;
  }
  if (fresh.empty() || fresh != again) {
    Alert("Config.passwordMismatchTitle", "Config.passwordMismatchInfo");
    return;
  }
  Keep(ChangePasswordRoutine(current, fresh));
}

void AccountService::DeleteAccount(const std::string& current) {
  if (IsGuest()) return;
  if (current.empty()) {
    Alert("Config.passwordNeededTitle", "Config.passwordNeededInfo");
    return;
  }
  // Deleting cannot be undone: one more question before the request.
  std::weak_ptr<AccountService*> self = self_;
  if (SupportManager* sm = dm_.dialogs()) {
    sm->SetDestructiveConfirm(Text("Config.deleteConfirmTitle"), Text("Config.deleteConfirmInfo"),
                              Text("Config.confirmDelete"), [self, current] {
                                if (auto s = self.lock(); s && *s) (*s)->Keep((*s)->DeleteAccountRoutine(current));
                              });
  }
}

// Signs out on this device only; no request goes to the server.
void AccountService::SignOut() {
  if (IsGuest()) return;
  SignOutHere();
  view_.DrawAccountPanels();
}

void AccountService::SignOutHere() {
  view_.ClearPassword();  // the login form comes back without the last password in it
  ConfigData& c = config();
  c.userToken.clear();
  c.username.clear();
  c.email.clear();
  c.point = 0;
  c.adLimit = 0;
  c.userID = 0;
  dm_.SaveConfig(false);
}

void AccountService::WatchAdForPoints(std::function<void()> show) {
  if (IsGuest()) return;
  if (config().adLimit > 8) {
    Alert("adLimitTitle", "adLimitTip");
    return;
  }
  if (config().adTip) {
    std::weak_ptr<AccountService*> self = self_;
    if (SupportManager* sm = dm_.dialogs()) {
      sm->SetConfirm(Text("adShowTitle"), Text("adShowTip"), [self, show = std::move(show)] {
        auto s = self.lock();
        if (!s || !*s) return;
        (*s)->config().adTip = false;
        show();
      });
    }
    return;
  }
  show();
}

void AccountService::SignedIn(const std::string& token, const std::string& name, int point, int id,
                              const std::string& email) {
  ConfigData& c = config();
  c.userToken = token;
  c.username = name;
  c.point = point;
  c.userID = id;
  c.email = email;
  c.adLimit = 0;  // another account's count until the refresh that follows says
  dm_.SaveConfig(false);
  view_.AccountChanged();
}

void AccountService::ApplyRefresh(const wire::APIRefresh& reply, bool notice) {
  ConfigData& c = config();
  c.adLimit = reply.l;
  c.username = reply.n;
  c.point = reply.p;
  if (prices_ != reply.prices) {
    prices_ = reply.prices;
    view_.ShowPrices();
  }
  view_.ShowAccount();
  dm_.SaveConfig(false);
  const std::int64_t now = Now();
  // notice + three days < now, written so that no stored value can overflow it.
  if (notice && !reply.t.empty() && c.notice < now - kNoticeInterval) {
    c.notice = now;
    if (SupportManager* sm = dm_.dialogs()) sm->SetAlert(Text("noticeTitle"), reply.t);
  }
}

void AccountService::ShowSignedIn(const HttpResult& figures) {
  std::optional<wire::APIRefresh> reply;
  if (figures.done && online_.UseHttpMiddleware(figures)) reply = wire::DecodeAPIRefresh(figures.body);
  if (reply) ApplyRefresh(*reply, false);
  else if (config().userID != 0) view_.ShowAccount();  // the sign-in's own figures, then
}

Routine AccountService::SignUpRoutine(std::string email, std::string password) {
  if (!BeginAsync()) co_return;
  // The server's default name, in every language.
  const wire::Form form =
      wire::ToForm(wire::SignUpForm{std::string(builtin::kGuestName.zh), email, password, password});
  HttpResult r = co_await Send(http_, online_.HttpRequest(wire::path::kRegister, "POST", &form));
  if (online_.UseHttpMiddleware(r)) {
    if (auto reply = wire::DecodeAPIRegister(r.body)) {
      SignedIn(reply->api_token, reply->name, 0, reply->id, email);
      // The account line shows what a refresh would: the balance, the day's ads and the prices.
      HttpResult figures;
      if (config().userID != 0) figures = co_await Send(http_, online_.HttpRequest(wire::path::kRefresh, "GET"));
      ShowSignedIn(figures);
    }
  }
  EndAsync();
}

Routine AccountService::LoginRoutine(std::string email, std::string password) {
  if (!BeginAsync()) co_return;
  const wire::Form form = wire::ToForm(wire::LoginForm{email, password});
  HttpResult r = co_await Send(http_, online_.HttpRequest(wire::path::kLogin, "POST", &form));
  if (online_.UseHttpMiddleware(r)) {
    if (auto reply = wire::DecodeAPIAccount(r.body)) {
      SignedIn(reply->api_token, reply->name, reply->point, reply->id, email);
      HttpResult figures;
      if (config().userID != 0) figures = co_await Send(http_, online_.HttpRequest(wire::path::kRefresh, "GET"));
      ShowSignedIn(figures);
    }
  }
  EndAsync();
}

Routine AccountService::RefreshPointRoutine() {
  if (!BeginAsync()) co_return;
  HttpResult r = co_await Send(http_, online_.HttpRequest(wire::path::kRefresh, "GET"));
  if (online_.UseHttpMiddleware(r)) {
    if (auto reply = wire::DecodeAPIRefresh(r.body)) ApplyRefresh(*reply, true);
  }
  EndAsync();
}

// The shop's first press before the server has given its prices: they come with the balance,
// then the purchase is asked as it would have been.
Routine AccountService::PricesThenAskRoutine(int id) {
  if (!BeginAsync()) co_return;
  HttpResult r = co_await Send(http_, online_.HttpRequest(wire::path::kRefresh, "GET"));
  bool priced = false;
  if (online_.UseHttpMiddleware(r)) {
    if (auto reply = wire::DecodeAPIRefresh(r.body)) {
      ApplyRefresh(*reply, false);
      priced = prices_.count(id) > 0;
      // A server that names no prices: the purchase is asked without one, as before it was told.
      SupportManager* sm = dm_.dialogs();
      if (!priced && sm) {
        std::weak_ptr<AccountService*> self = self_;
        const std::string item = Text("Config.shop" + std::to_string(id));
        sm->SetConfirm(Format(Text("Config.buyAskTitle"), item),
                       Format(Text("Config.buyAskUnpriced"), item, config().point), [self, id] {
                         auto s = self.lock();
                         if (s && *s && !(*s)->inAsync_) (*s)->Keep((*s)->BuyRoutine(id));
                       });
      }
    }
  }
  EndAsync();
  if (priced) AskToBuy(id);
}

Routine AccountService::UploadSaveRoutine() {
  if (!BeginAsync()) co_return;
  const wire::Form form =
      wire::ToForm(wire::SaveUpload{dm_.nowVer, dm_.save ? SaveDataToJson(*dm_.save, JsonLayout::Compact) : "null"});
  HttpResult r = co_await Send(http_, online_.HttpRequest(wire::path::kSaved, "PUT", &form));
  if (online_.UseHttpMiddleware(r) && dm_.dialogs()) {
    dm_.dialogs()->SetAlert(dm_.Text(builtin::kCloudTitle),
                            dm_.Text(r.body == wire::kDone ? builtin::kUploadDone : builtin::kUploadFailed));
  }
  EndAsync();
}

Routine AccountService::DownloadSaveRoutine() {
  if (!BeginAsync()) co_return;
  HttpResult r = co_await Send(http_, online_.HttpRequest(wire::path::kSaved, "GET"));
  if (online_.UseHttpMiddleware(r)) {
    // The cloud copy must pass every check a save file passes before it replaces anything.
    std::string why;
    std::unique_ptr<SaveData> game = SaveDataFromJson(r.body, &why);
    if (game && !IsPlayableSave(*game, &why)) game.reset();
    if (game) {
      AskToTakeDownload(std::move(game));
    } else {
      if (!wire::HoldsNoSave(r.body)) dm_.log().Error("云存档无法读取：" + why);
      if (SupportManager* sm = dm_.dialogs())
        sm->SetAlert(dm_.Text(builtin::kDownloadFailedTitle), dm_.Text(builtin::kDownloadFailedInfo));
    }
  }
  EndAsync();
}

std::vector<std::array<std::string, 3>> DownloadComparison(const I18& texts, const SaveData* local,
                                                           const SaveData& cloud) {
  auto side = [&texts](const SaveData* s, int row) -> std::string {
    if (!s || !s->company) return "—";
    switch (row) {
      case 0: return s->company->name;
      case 1: return Format(texts.GetText("date"), s->year, s->month, s->day);
      case 2: return Format(texts.GetText("moneyVal"), MoneyText(texts.language, s->company->money));
      case 3: return Format(texts.GetText("moneyVal"), MoneyText(texts.language, double(s->company->GetPrice())));
      default: return std::to_string(s->age);
    }
  };
  const char* labels[] = {"Cloud.company", "Cloud.date", "Cloud.money", "Cloud.valuation", "Cloud.age"};
  std::vector<std::array<std::string, 3>> rows;
  rows.reserve(std::size(labels));
  for (int r = 0; r < 5; ++r) rows.push_back({texts.GetText(labels[r]), side(local, r), side(&cloud, r)});
  return rows;
}

// Nothing is replaced until the player has seen both games side by side and chosen the cloud one.
void AccountService::AskToTakeDownload(std::unique_ptr<SaveData> game) {
  SupportManager* sm = dm_.dialogs();
  if (!sm || !dm_.i18) return;
  const I18& texts = *dm_.i18;
  auto rows = DownloadComparison(texts, dm_.save.get(), *game);
  auto held = std::make_shared<std::unique_ptr<SaveData>>(std::move(game));
  std::shared_ptr<const I18> keep = dm_.i18;
  sm->SetCompareForGame(
      texts.GetText("Cloud.compareTitle"), texts.GetText("Cloud.compareInfo"),
      {texts.GetText("Cloud.local"), texts.GetText("Cloud.remote")}, std::move(rows), texts.GetText("Cloud.keep"),
      texts.GetText("Cloud.take"),
      // Taken in place of the game the comparison was drawn from; dropped once another has
      // replaced that one. After the replacement `now.game` is gone: only the owner and the
      // dialogs are used.
      [held, keep](const DayContext& now) {
        DataManager* d = now.owner;
        SupportManager& s = now.dialogs;
        if (!d || !*held) return;
        std::string why;
        if (!d->ReplaceWithDownload(std::move(*held), &why)) {
          s.SetAlert(keep->GetText("Cloud.keepFailTitle"), Format(keep->GetText("Cloud.keepFailInfo"), why));
          return;
        }
        s.SetAlertForGame(d->Text(builtin::kCloudTitle), d->Text(builtin::kDownloadDone), [](const DayContext& later) {
          if (later.owner) later.owner->BackToTitle();
        });
      },
      {}, /*destructive=*/dm_.save && dm_.save->company);
}

Routine AccountService::BuyRoutine(int id) {
  if (!BeginAsync()) co_return;
  HttpResult r = co_await Send(http_, online_.HttpRequest(wire::BuyTarget(id), "GET"));
  if (online_.UseHttpMiddleware(r)) {
    if (auto reply = wire::DecodeAPIRefresh(r.body)) {
      // The game in play now (a cloud download may have replaced the one the panel started with).
      if (dm_.save) ApplyShopItem(dm_, id);
      ConfigData& c = config();
      // The balance the server answered is shown at once, and the purchase says it went through.
      ApplyRefresh(*reply, false);
      if (SupportManager* sm = dm_.dialogs()) {
        sm->SetAlert(Text("Config.buyDoneTitle"),
                     Format(Text("Config.buyDoneInfo"), Text("Config.shop" + std::to_string(id)), c.point));
      }
    }
  }
  EndAsync();
}

Routine AccountService::ChangePasswordRoutine(std::string current, std::string fresh) {
  if (!BeginAsync()) co_return;
  const wire::Form form = wire::ToForm(wire::PasswordChange{current, fresh});
  HttpResult r = co_await Send(http_, online_.HttpRequest(wire::path::kChangePassword, "POST", &form));
  if (online_.UseHttpMiddleware(r)) {
    view_.CloseAccountForm();
    Alert("Config.passwordChangedTitle", "Config.passwordChangedInfo");
  }
  EndAsync();
}

Routine AccountService::DeleteAccountRoutine(std::string current) {
  if (!BeginAsync()) co_return;
  const wire::Form form = wire::ToForm(wire::AccountDeletion{current});
  HttpResult r = co_await Send(http_, online_.HttpRequest(wire::path::kDeleteAccount, "POST", &form));
  if (online_.UseHttpMiddleware(r)) {
    view_.CloseAccountForm();
    SignOutHere();
    Alert("Config.accountDeletedTitle", "Config.accountDeletedInfo");
  }
  EndAsync();
}

}  // namespace qf
