// The settings panel of the main screen: account (sign-up, login, points), cloud save, the point
// shop, rewarded ads for points, the tutorial, volumes, the pause overlay and the way back to the
// title screen. It draws the account and forwards presses to the AccountService, which holds the
// server routines.
#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/clock_hold.h"
#include "online/account_service.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSlider;

namespace qf {

class AdObject;
class HttpClient;
class I18;
struct ConfigData;

namespace ads {
struct DesktopAdSdkOptions;
}

class ConfigPanel : public QWidget, private AccountView {
  Q_OBJECT

 public:
  explicit ConfigPanel(QWidget* parent = nullptr);
  ~ConfigPanel() override;

  // Once, before the panel is first shown.
  void Start();

  // Bound to the panel's controls.
  void OnClickLogin();
  void OnClickRegister();
  void OnClickRefresh();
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
  void RefreshNow(const std::string& item);

  bool inAsync() const { return account_->inAsync(); }  ///< a server request of this panel is in flight
  AccountService& account() { return *account_; }

  // Widgets, for tests and screenshots.
  QWidget* LoginPanel() const { return loginPanel_; }
  QWidget* UserPanel() const { return userPanel_; }
  QLabel* titleText() const { return titleText_; }  ///< the page title
  QWidget* blackPanel() const { return blackPanel_; }
  QLineEdit* email() const { return email_; }
  QLineEdit* password() const { return password_; }
  QLabel* nameText() const { return nameText_; }
  QLabel* pointText() const { return pointText_; }
  QLabel* shopName(int id) const { return shopName_[static_cast<std::size_t>(id - 1)]; }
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
  // The text key of a pop-up setting's name.
  static const char* EventPopUpKey(int setting);
  QSlider* musicSlider() const { return music_; }
  QSlider* soundSlider() const { return sound_; }
  AdObject& adObject() { return *adObject_; }
  Online& online() { return account_->online(); }

  // Adjusts the ad SDK stand-in of every panel made from now on (tests shorten its timings).
  static void SetAdSdkTuning(std::function<void(ads::DesktopAdSdkOptions&)> tune);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // What the account service asks of the page.
  void SetBusy(bool busy) override;
  void ShowAccount() override;
  void DrawAccountPanels() override;
  void CloseAccountForm() override { ShowAccountForm(AccountForm::Hidden); }
  void ClearPassword() override;
  void AccountChanged() override { ReloadAdForAccount(); }
  void ShowPrices() override;

  enum class AccountForm { Hidden, ChangePassword, DeleteAccount };
  void ShowAccountForm(AccountForm mode);
  void DrawAdButton();
  void ReloadAdForAccount();
  void Alert(const std::string& titleKey, const std::string& textKey);
  void ApplyTexts();
  std::string Text(std::string_view key) const;
  ConfigData& config() const;

  std::shared_ptr<int> life_ = std::make_shared<int>();  ///< listeners of a gone panel are skipped
  std::shared_ptr<const I18> i18_;
  std::unique_ptr<HttpClient> http_;
  std::unique_ptr<AccountService> account_;  ///< after the client it sends through
  std::unique_ptr<AdObject> adObject_;

  QWidget* loginPanel_ = nullptr;
  QWidget* userPanel_ = nullptr;
  QPointer<QWidget> blackPanel_;
  QLineEdit* email_ = nullptr;
  QLineEdit* password_ = nullptr;
  QLabel* loginHint_ = nullptr;
  QLabel* nameText_ = nullptr;
  QLabel* pointText_ = nullptr;
  QLabel* titleText_ = nullptr;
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
  QPushButton* tutorial_ = nullptr;
  QLabel* eventPopUpLabel_ = nullptr;
  QPushButton* eventPopUp_ = nullptr;
  QPushButton* pause_ = nullptr;
  QPushButton* back_ = nullptr;
  QSlider* music_ = nullptr;
  QSlider* sound_ = nullptr;
  bool started_ = false;
};

}  // namespace qf
