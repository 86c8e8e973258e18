// The settings panel of the main screen: account (sign-up, login, points), cloud save, the point
// shop, rewarded ads for points, the tutorial, volumes, the pause overlay and the way back to the
// title screen. Each server call is a routine of the frame loop; one is in flight at a time.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/clock_hold.h"
#include "online/online.h"
#include "online/routine.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSlider;

namespace qf {

class AdObject;
class I18;
class SaveData;
struct ConfigData;

// The rows of the download question: company, date, money, valuation and the founder's age, each
// as label, the game on this device ("—" when there is none) and the cloud copy.
std::vector<std::array<std::string, 3>> DownloadComparison(const I18& texts, const SaveData* local,
                                                           const SaveData& cloud);

namespace ads {
struct DesktopAdSdkOptions;
}

class ConfigPanel : public QWidget {
  Q_OBJECT

 public:
  explicit ConfigPanel(QWidget* parent = nullptr);
  ~ConfigPanel() override;

  // Once, before the panel is first shown.
  void Start();

  // Bound to the panel's controls.
  void OnClickRequest(const std::string& action);
  void OnClickLogin() { OnClickRequest("login"); }
  void OnClickRegister() { OnClickRequest("sign-up"); }
  void OnClickRefresh() { OnClickRequest("refresh-point"); }
  void OnClickUploadSave();
  void OnClickDownloadSave();
  void OnClickBuy(int id);
  // The account's own actions: each of the first two opens the password form below the account.
  void OnClickChangePassword();
  void OnClickDeleteAccount();
  void OnConfirmAccountForm();
  void OnCancelAccountForm();
  void OnClickSignOut();
  void OnGetADPoint();
  void OnClickTutorial();
  void OnBackIndex();
  void OnOpenBlackPanel();
  void OnCloseBlackPanel();
  void OnChangeMusic(int percent);
  void OnChangeSound(int percent);
  bool IsGuest();
  void RefreshNow(const std::string& item);

  // The server routines.
  Routine SignUp();
  Routine Login();
  Routine RefreshPoint();
  Routine UploadSave();
  Routine PayloadSave();
  Routine Buy(int id);
  // A readable cloud copy has arrived: asks, side by side, whether it replaces the game in play.
  void AskToTakeDownload(std::unique_ptr<SaveData> game);
  Routine ChangePassword();
  Routine DeleteAccount();

  bool inAsync = false;  ///< a server request of this panel is in flight

  // Widgets, for tests and screenshots.
  QWidget* LoginPanel() const { return loginPanel_; }
  QWidget* UserPanel() const { return userPanel_; }
  QWidget* blackPanel() const { return blackPanel_; }
  QLineEdit* email() const { return email_; }
  QLineEdit* password() const { return password_; }
  QLabel* nameText() const { return nameText_; }
  QLabel* pointText() const { return pointText_; }
  QLabel* shopPrice(int id) const { return shopPrice_[static_cast<std::size_t>(id - 1)]; }
  QScrollArea* scrollArea() const { return scroll_; }
  QLabel* busyText() const { return busy_; }
  QPushButton* loginButton() const { return login_; }
  QPushButton* registerButton() const { return register_; }
  QPushButton* refreshButton() const { return refresh_; }
  QPushButton* uploadButton() const { return upload_; }
  QPushButton* downloadButton() const { return download_; }
  QPushButton* adButton() const { return watchAd_; }
  QPushButton* buyButton(int id) const { return buy_[static_cast<std::size_t>(id - 1)]; }
  QPushButton* backButton() const { return back_; }
  QPushButton* changePasswordButton() const { return changePassword_; }
  QPushButton* signOutButton() const { return signOut_; }
  QPushButton* deleteAccountButton() const { return deleteAccount_; }
  QWidget* accountForm() const { return accountForm_; }
  QLineEdit* currentPassword() const { return currentPassword_; }
  QLineEdit* newPassword() const { return newPassword_; }
  QLineEdit* newPasswordAgain() const { return newPasswordAgain_; }
  QPushButton* accountFormConfirm() const { return formConfirm_; }
  QPushButton* pauseButton() const { return pause_; }
  // Which random events open a box: every one, or only those that change money or staff.
  QPushButton* eventPopUpButton() const { return eventPopUp_; }
  void OnClickEventPopUp();
  QSlider* musicSlider() const { return music_; }
  QSlider* soundSlider() const { return sound_; }
  AdObject& adObject() { return *adObject_; }
  Online& online() { return online_; }

  // Adjusts the ad SDK stand-in of every panel made from now on (tests shorten its timings).
  static void SetAdSdkTuning(std::function<void(ads::DesktopAdSdkOptions&)> tune);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ShowAccount();
  enum class AccountForm { Hidden, ChangePassword, DeleteAccount };
  void ShowAccountForm(AccountForm mode);
  // Forgets the account on this device; the game itself stays.
  void SignOutHere();
  void DrawAccountPanels();
  void SetBusy(bool busy);
  void DrawAdButton();
  void ReloadAdForAccount();
  bool LoginFilled();
  bool BeginAsync();
  void EndAsync();
  void Keep(Routine routine);
  void Alert(const std::string& titleKey, const std::string& textKey);
  void ApplyTexts();
  std::string Text(std::string_view key) const;
  ConfigData& config() const;
  std::int64_t Now() const;

  std::shared_ptr<int> life_ = std::make_shared<int>();  ///< listeners of a gone panel are skipped
  std::shared_ptr<const I18> i18_;
  Online online_;
  std::unique_ptr<HttpClient> http_;
  std::unique_ptr<AdObject> adObject_;
  std::vector<Routine> routines_;

  QWidget* loginPanel_ = nullptr;
  QWidget* userPanel_ = nullptr;
  QPointer<QWidget> blackPanel_;
  QLineEdit* email_ = nullptr;
  QLineEdit* password_ = nullptr;
  QLabel* loginHint_ = nullptr;
  QLabel* nameText_ = nullptr;
  QLabel* pointText_ = nullptr;
  QLabel* busy_ = nullptr;
  QLabel* cloudTitle_ = nullptr;
  QLabel* shopTitle_ = nullptr;
  QLabel* musicLabel_ = nullptr;
  QLabel* soundLabel_ = nullptr;
  QLabel* resumeText_ = nullptr;
  QPushButton* login_ = nullptr;
  QPushButton* register_ = nullptr;
  QPushButton* refresh_ = nullptr;
  QPushButton* watchAd_ = nullptr;
  QPushButton* upload_ = nullptr;
  QPushButton* download_ = nullptr;
  QPushButton* changePassword_ = nullptr;
  QPushButton* signOut_ = nullptr;
  QPushButton* deleteAccount_ = nullptr;
  QWidget* accountForm_ = nullptr;
  QLabel* formHint_ = nullptr;
  QLineEdit* currentPassword_ = nullptr;
  QLineEdit* newPassword_ = nullptr;
  QLineEdit* newPasswordAgain_ = nullptr;
  QPushButton* formConfirm_ = nullptr;
  QPushButton* formCancel_ = nullptr;
  AccountForm formMode_ = AccountForm::Hidden;
  std::array<QPushButton*, 4> buy_{};
  std::array<QLabel*, 4> shopName_{};
  std::array<QLabel*, 4> shopInfo_{};
  std::array<QLabel*, 4> shopPrice_{};
  QScrollArea* scroll_ = nullptr;
  QWidget* content_ = nullptr;
  QPointer<QWidget> parkedFocus_;
  QElapsedTimer lastBuyPress_;
  int lastBuyId_ = 0;
  QPushButton* tutorial_ = nullptr;
  QLabel* eventPopUpLabel_ = nullptr;
  QPushButton* eventPopUp_ = nullptr;
  QPushButton* pause_ = nullptr;
  ClockHold overlayHold_;  ///< held while the pause overlay covers the game
  QPushButton* back_ = nullptr;
  QSlider* music_ = nullptr;
  QSlider* sound_ = nullptr;
  bool started_ = false;
};

}  // namespace qf
