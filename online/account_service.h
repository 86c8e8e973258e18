// The player's account on the game's server: sign-up, login, the point balance, the cloud save, the
// point shop, password change, account deletion and sign-out, over the HTTP seam, the settings and
// the dialogs. No Qt: whatever draws the account implements AccountView.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "online/online.h"
#include "online/routine.h"

namespace qf {

class DataManager;
class HttpClient;
class I18;
class SaveData;
struct ConfigData;

// The rows of the download question: company, date, money, valuation and the founder's age, each
// as label, the game on this device ("—" when there is none) and the cloud copy.
std::vector<std::array<std::string, 3>> DownloadComparison(const I18& texts, const SaveData* local,
                                                           const SaveData& cloud);

// What the service asks of the page that shows the account.
class AccountView {
 public:
  virtual ~AccountView() = default;
  // A request goes out (true) or is finished (false); the page's buttons wait meanwhile.
  virtual void SetBusy(bool busy) = 0;
  // The account's name and balance have changed: show them (and the account instead of the login).
  virtual void ShowAccount() = 0;
  // After every request and sign-out: a signed-out player (a 401 of any request) sees the login.
  virtual void DrawAccountPanels() = 0;
  // The password form below the account has done its job.
  virtual void CloseAccountForm() = 0;
  // The account is forgotten on this device: the typed login password goes with it.
  virtual void ClearPassword() = 0;
  // A login or sign-up has put another account in place (ads are asked for that account).
  virtual void AccountChanged() = 0;
  // The shop's prices as the server last gave them (AccountService::prices) have changed.
  virtual void ShowPrices() {}
};

class AccountService {
 public:
  // `http` and `view` outlive the service. Dialogs go to the data manager's dialog service.
  AccountService(DataManager& dm, HttpClient& http, AccountView& view);
  ~AccountService();
  AccountService(const AccountService&) = delete;
  AccountService& operator=(const AccountService&) = delete;

  // The player's presses. Each checks in order, tells a refusal in a dialog, and otherwise starts
  // its request; a press while a request is in flight is dropped silently.
  void SignUp(const std::string& email, const std::string& password);
  void Login(const std::string& email, const std::string& password);
  void RefreshPoint();  // also after a rewarded video, so it asks nothing of the player
  void UploadSave();
  void DownloadSave();
  // Asks first (the item, its price, the balance after); before the server has given its prices
  // they are fetched with the balance, then asked.
  void Buy(int id);
  void ChangePassword(const std::string& current, const std::string& fresh, const std::string& again);
  void DeleteAccount(const std::string& current);  // asks once more before the request
  void SignOut();
  // Guest, daily limit and the one-time explanation; then `show` plays the video.
  void WatchAdForPoints(std::function<void()> show);

  // True (and told in a dialog) when nobody is signed in.
  bool IsGuest();
  // A readable cloud copy has arrived: asks, side by side, whether it replaces the game in play.
  void AskToTakeDownload(std::unique_ptr<SaveData> game);

  bool inAsync() const { return inAsync_; }  ///< a request of this service is in flight
  // The points each shop item costs as the server last said (refresh, login, purchase); empty
  // while it has not said, or when it is a server that does not say.
  const std::map<int, int>& prices() const { return prices_; }
  Online& online() { return online_; }
  // The time the double-press guard of the shop counts in, in milliseconds; tests set it.
  void SetMonotonicMs(std::function<std::int64_t()> now) { monotonicMs_ = std::move(now); }

 private:
  Routine SignUpRoutine(std::string email, std::string password);
  Routine LoginRoutine(std::string email, std::string password);
  Routine RefreshPointRoutine();
  Routine UploadSaveRoutine();
  Routine DownloadSaveRoutine();
  Routine BuyRoutine(int id);
  Routine PricesThenAskRoutine(int id);
  Routine ChangePasswordRoutine(std::string current, std::string fresh);
  Routine DeleteAccountRoutine(std::string current);

  bool LoginFilled(const std::string& email, const std::string& password);
  void SignOutHere();
  // A login or sign-up answered: the account is kept, shown and told to the panel (the ad reload).
  void SignedIn(const std::string& token, const std::string& name, int point, int id, const std::string& email);
  // After a login or sign-up: the figures of the refresh that followed it (not sent, `done` false,
  // when the sign-in named no account), or the sign-in's own when that refresh failed.
  void ShowSignedIn(const HttpResult& figures);
  // A refresh or purchase answered: its figures and prices are kept; the notice only for a refresh.
  void ApplyRefresh(const struct APIRefresh& reply, bool notice);
  void AskToBuy(int id);
  bool BeginAsync();
  void EndAsync();
  void Keep(Routine routine);
  void Alert(const std::string& titleKey, const std::string& textKey);
  std::string Text(std::string_view key) const;
  ConfigData& config() const;
  std::int64_t Now() const;

  DataManager& dm_;
  HttpClient& http_;
  AccountView& view_;
  Online online_;
  bool inAsync_ = false;
  std::vector<Routine> routines_;
  std::function<std::int64_t()> monotonicMs_;
  std::optional<std::int64_t> lastBuyPressMs_;
  std::map<int, int> prices_;
  int lastBuyId_ = 0;
  std::shared_ptr<AccountService*> self_;  ///< dialogs answered after the service is gone do nothing
};

}  // namespace qf
