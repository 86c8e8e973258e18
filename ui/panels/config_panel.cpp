// The settings panel: its controls, its server routines and the rewarded ad for points.
#include "ui/panels/config_panel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QScrollBar>
#include <cmath>

#include "audio/sound_manager.h"
#include "core/data_manager.h"
#include "core/support_manager.h"
#include "i18/builtin_texts.h"
#include "i18/format.h"
#include "online/ad_object.h"
#include "platform/log.h"
#include "platform/qt/desktop_ad_sdk.h"
#include "platform/qt/qt_http_client.h"
#include "platform/qt/tls_trust.h"
#include "ui/flick.h"
#include "ui/theme.h"
#include "ui/ui_context.h"

namespace qf {
namespace {

// Builds the settings page and connects its controls to the account service, the rewarded ad and
// the game's commands. The constructor creates and wires everything, applying the stored tuning
// function to the ad options on the way; Start then runs once to fill the sliders, ask for the
// first ad and choose between login form and account. Account buttons hand their work to
// AccountService, which holds this panel as its view, while settings go through
// DataManager::Execute and are read back from the config. A userID of 0 means a guest.
// DataManager::instance must exist before a panel is constructed.
std::function<void(ads::DesktopAdSdkOptions&)>& AdSdkTuning() {
  static std::function<void(ads::DesktopAdSdkOptions&)> tune;
  return tune;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A volume slider that leaves the mouse wheel to the page unless it has the focus: scrolling the
// settings must not move a volume on its way past.
class CalmSlider final : public QSlider {
 public:
  // StrongFocus covers Tab and click but not the wheel, so turning the wheel over the slider
  // cannot give it the focus that wheelEvent asks for.
  explicit CalmSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) { setFocusPolicy(Qt::StrongFocus); }

 protected:
  void wheelEvent(QWheelEvent* e) override {
    if (!hasFocus()) {
      e->ignore();  // handed on to the scroll area
      return;
    }
    QSlider::wheelEvent(e);
  }
};

// Dims the whole screen while the game is paused; a tap anywhere (or Enter, Space, Escape) resumes.
class BlackPanel final : public QWidget {
 public:
  explicit BlackPanel(QWidget* parent) : QWidget(parent) {
    // The dimming is painted by paintEvent, so no style sheet background is wanted beneath it.
    setAttribute(Qt::WA_StyledBackground, false);
    setFocusPolicy(Qt::StrongFocus);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(theme::kSpaceXL, theme::kSpaceXL, theme::kSpaceXL, theme::kSpaceXL);
    box->setAlignment(Qt::AlignCenter);
    // The words lie on their own opaque plate: the screen shows through the dimming around it,
    // never through the letters.
    label = theme::MakeLabel(QString(), theme::Role::OnPrimary, this, true);
    label->setObjectName(QStringLiteral("resumeText"));
    label->setAlignment(Qt::AlignCenter);
    label->setFont(theme::Font(theme::kFontTitle, QFont::Bold));
    label->setStyleSheet(
        QStringLiteral("#resumeText { background: %1; color: %2; border-radius: %3px; padding: %4px %5px; }")
            .arg(theme::Css(theme::kPrimaryDark), theme::Css(theme::kTextOnPrimary))
            .arg(theme::kRadiusL)
            .arg(theme::kSpaceL)
            .arg(theme::kSpaceXL));
    box->addWidget(label, 0, Qt::AlignCenter);
  }
  // Set by the owner after construction. It may be empty, so the mouse and key handlers test it
  // before calling.
  std::function<void()> onTap;
  QLabel* label = nullptr;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), theme::kBackdrop);
  }
  // Without taking the focus here, keys would still go to the control that had it before the
  // pause, and Enter or Escape would not resume.
  void showEvent(QShowEvent* e) override {
    QWidget::showEvent(e);
    setFocus(Qt::OtherFocusReason);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    e->accept();
    if (onTap) onTap();
  }
  // Accepting the press stops it from passing to the parent widget and makes this overlay the
  // receiver of the matching release, which is where resuming happens.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void keyPressEvent(QKeyEvent* e) override {
    switch (e->key()) {
      case Qt::Key_Escape:
      case Qt::Key_Back:
        ui::ConsumeBackKey();  // resuming is this press's answer, not half of a quit
        [[fallthrough]];
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Space:
        // A key held down sends repeats, which are swallowed here: resuming needs a fresh press.
        // The return also keeps the handled keys from the base class.
        if (!e->isAutoRepeat() && onTap) onTap();
        return;
      default: QWidget::keyPressEvent(e);
    }
  }
  bool focusNextPrevChild(bool) override { return true; }  // nothing beneath is reachable while paused
};

// The layout comes back through `box`, which is repointed at the new card. The constructor reuses
// one variable for all its cards, so rows added afterwards land in the card made last; moving a
// Card call moves the rows after it too.
QFrame* Card(QWidget* parent, QVBoxLayout*& box) {
  QFrame* card = theme::MakeCard(parent);
  box = new QVBoxLayout(card);
  box->setContentsMargins(theme::kSpaceL, theme::kSpaceM, theme::kSpaceL, theme::kSpaceM);
  box->setSpacing(theme::kSpaceS);
  return card;
}

// The row has no parent when created; addLayout makes it a child of the box, which then owns it.
QHBoxLayout* Row(QVBoxLayout* box) {
  auto* row = new QHBoxLayout();
  row->setSpacing(theme::kSpaceS);
  box->addLayout(row);
  return row;
}

}  // namespace

// One function is kept for the whole process and run by the constructor, so it has to be set
// before a panel is built. Panels that already exist keep the options they were built with.
void ConfigPanel::SetAdSdkTuning(std::function<void(ads::DesktopAdSdkOptions&)> tune) {
  AdSdkTuning() = std::move(tune);
}

// The service is handed *http_ and this panel as its view, so http_ must be initialised before
// account_. The widgets do not exist yet at this point, so the service must not call the view from
// its own constructor.
ConfigPanel::ConfigPanel(QWidget* parent)
    : QWidget(parent),
      http_(std::make_unique<QtHttpClient>(online::GameTlsConfiguration())),
      account_(std::make_unique<AccountService>(*DataManager::instance, *http_, static_cast<AccountView&>(*this))) {
  using namespace theme;
  setObjectName(QStringLiteral("ConfigPanel"));

  ads::DesktopAdSdkOptions options;
  options.baseUrl = DataManager::instance->config.siteURL;
  options.tls = online::GameTlsConfiguration();
  // The callbacks below go into the ad objects, and a QPointer turns null once the panel is
  // destroyed. A call that comes after that finds no panel instead of a dangling pointer.
  QPointer<ConfigPanel> self(this);
  options.hostWindow = [self]() -> QWidget* { return self ? self->window() : nullptr; };
  // The key doubles as the fallback: without a data manager or loaded language the caller gets the
  // key itself back. Sample creatives are matched by their Chinese copy first, and all other keys
  // go to the language table.
  options.text = [](std::string_view key) -> std::string {
    if (!DataManager::instance || !DataManager::instance->i18) return std::string(key);
    // The network's sample creatives come as their Chinese copy; the game knows their other forms.
    for (const BuiltinText& creative : builtin::kAdCreatives)
      if (key == creative.zh) return DataManager::instance->Text(creative);
    return DataManager::instance->i18->GetText(key);
  };
  // Same fallback as above, but the number is formatted into the text found under the key.
  options.countText = [](std::string_view key, long long n) -> std::string {
    if (!DataManager::instance || !DataManager::instance->i18) return std::string(key);
    return Format(DataManager::instance->i18->GetText(key), n);
  };
  options.looks.windowSize = QSize(kWindowWidth, kWindowHeight);
  options.looks.touchHeight = kTouch;
  options.looks.accentDark = kPrimaryDark;
  options.looks.text = kText;
  options.looks.smallPx = kFontSmall;
  options.looks.largePx = kFontLarge;
  options.looks.titlePx = kFontTitle;
  options.looks.font = [](int pixelSize, QFont::Weight weight) { return theme::Font(pixelSize, weight); };
  // The tuning runs last, so it sees the finished options and can override any value set above.
  // After the next line the options have been moved away.
  if (AdSdkTuning()) AdSdkTuning()(options);
  adObject_ = std::make_unique<AdObject>(std::make_shared<ads::DesktopAdSdk>(std::move(options)));
  // DrawAdButton is the one place that decides the ad button's caption and state, so a change in
  // readiness only has to trigger it.
  adObject_->onReadyChanged = [self] {
    if (self) self->DrawAdButton();
  };

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  // The page title, as on the other tabs.
  titleText_ = MakeLabel(QString(), Role::Title, this, false);
  titleText_->setObjectName(QStringLiteral("configTitle"));
  titleText_->setContentsMargins(kSpaceL, kSpaceS, kSpaceL, 0);
  outer->addWidget(titleText_);

  // Shown while a request is in flight.
  busy_ = MakeLabel(QString(), Role::OnPrimary, this, false);
  busy_->setObjectName(QStringLiteral("configBusy"));
  busy_->setAlignment(Qt::AlignCenter);
  busy_->setMinimumHeight(28);
  busy_->setStyleSheet(QStringLiteral("#configBusy { background: %1; color: white; }").arg(Css(kAccent)));
  // The banner is in no layout: SetBusy and resizeEvent set its geometry across the top of the
  // page, so it lies over the content instead of pushing it down.
  busy_->hide();

  auto* scroll = new QScrollArea(this);
  scroll_ = scroll;
  // The content takes the width of the viewport. With the horizontal bar switched off, long texts
  // have to wrap rather than run out to the side.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ui::MakeFlickable(scroll);
  outer->addWidget(scroll, 1);
  auto* content = new QWidget(scroll);
  content->setObjectName(QStringLiteral("configContent"));
  content_ = content;
  scroll->setWidget(content);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(kSpaceM, kSpaceM, kSpaceM, kSpaceL);
  column->setSpacing(kSpaceM);

  // Account: the login form for a guest, the account and its actions once signed in.
  QVBoxLayout* box = nullptr;
  QFrame* account = Card(content, box);
  column->addWidget(account);

  // The login form and the account panel share this card, and the code shows one while hiding the
  // other. Any new path that shows one of them must hide its counterpart.
  loginPanel_ = new QWidget(account);
  auto* lp = new QVBoxLayout(loginPanel_);
  lp->setContentsMargins(0, 0, 0, 0);
  lp->setSpacing(kSpaceS);
  loginHint_ = MakeLabel(QString(), Role::Muted, loginPanel_);
  lp->addWidget(loginHint_);
  email_ = new QLineEdit(loginPanel_);
  email_->setObjectName(QStringLiteral("configEmail"));
  email_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
  email_->setMinimumHeight(kTouch);
  SetRole(email_, Role::Input);
  lp->addWidget(email_);
  password_ = new QLineEdit(loginPanel_);
  password_->setObjectName(QStringLiteral("configPassword"));
  password_->setEchoMode(QLineEdit::Password);
  // The mask's bullet is a full-width circle in the CJK face: the field takes it from a Latin
  // face first, so the dots are text-sized.
  {
    QFont mask = Font(kFontLarge);
    mask.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans"), FontFamily()});
    password_->setFont(mask);
  }
  password_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
  password_->setMinimumHeight(kTouch);
  SetRole(password_, Role::Input);
  lp->addWidget(password_);
  {
    QHBoxLayout* row = new QHBoxLayout();
    row->setSpacing(kSpaceS);
    lp->addLayout(row);
    login_ = MakeButton(QString(), Role::PrimaryButton, loginPanel_);
    register_ = MakeButton(QString(), Role::SecondaryButton, loginPanel_);
    row->addWidget(login_, 1);
    row->addWidget(register_, 1);
  }
  box->addWidget(loginPanel_);

  userPanel_ = new QWidget(account);
  auto* up = new QVBoxLayout(userPanel_);
  up->setContentsMargins(0, 0, 0, 0);
  up->setSpacing(kSpaceS);
  nameText_ = MakeLabel(QString(), Role::Subtitle, userPanel_);
  pointText_ = MakeLabel(QString(), Role::Money, userPanel_);
  up->addWidget(nameText_);
  up->addWidget(pointText_);
  {
    QHBoxLayout* row = new QHBoxLayout();
    row->setSpacing(kSpaceS);
    up->addLayout(row);
    refresh_ = MakeButton(QString(), Role::SecondaryButton, userPanel_);
    watchAd_ = MakeButton(QString(), Role::AccentButton, userPanel_);
    watchAd_->setIcon(SvgIcon(QStringLiteral(":/images/ad-play-on-accent.svg")));  // the plain one vanishes on orange
    watchAd_->setIconSize(QSize(kFontLarge + 8, kFontLarge + 8));                  // a little taller than the caption
    row->addWidget(refresh_, 1);
    row->addWidget(watchAd_, 1);
  }
  cloudTitle_ = MakeLabel(QString(), Role::Muted, userPanel_, false);
  up->addWidget(cloudTitle_);
  {
    QHBoxLayout* row = new QHBoxLayout();
    row->setSpacing(kSpaceS);
    up->addLayout(row);
    upload_ = MakeButton(QString(), Role::SecondaryButton, userPanel_);
    download_ = MakeButton(QString(), Role::SecondaryButton, userPanel_);
    row->addWidget(upload_, 1);
    row->addWidget(download_, 1);
  }
  {
    QHBoxLayout* row = new QHBoxLayout();
    row->setSpacing(kSpaceS);
    up->addLayout(row);
    changePassword_ = MakeButton(QString(), Role::FlatButton, userPanel_);
    signOut_ = MakeButton(QString(), Role::FlatButton, userPanel_);
    deleteAccount_ = MakeButton(QString(), Role::DangerButton, userPanel_);
    row->addWidget(changePassword_, 1);
    row->addWidget(signOut_, 1);
  }
  up->addWidget(deleteAccount_);
  // The password form of "change password" and "delete account", shown under the account.
  accountForm_ = new QWidget(userPanel_);
  {
    auto* fp = new QVBoxLayout(accountForm_);
    fp->setContentsMargins(0, kSpaceS, 0, 0);
    fp->setSpacing(kSpaceS);
    formHint_ = MakeLabel(QString(), Role::Muted, accountForm_, true);
    fp->addWidget(formHint_);
    // Each call adds its field to the form at once, so the order of the three calls below is the
    // order on the page. All three get masked echo and the same input hints.
    auto passwordField = [&](const char* name) {
      auto* field = new QLineEdit(accountForm_);
      field->setObjectName(QLatin1String(name));
      field->setEchoMode(QLineEdit::Password);
      field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
      field->setMinimumHeight(kTouch);
      SetRole(field, Role::Input);
      fp->addWidget(field);
      return field;
    };
    currentPassword_ = passwordField("configCurrentPassword");
    newPassword_ = passwordField("configNewPassword");
    newPasswordAgain_ = passwordField("configNewPasswordAgain");
    QHBoxLayout* row = new QHBoxLayout();
    row->setSpacing(kSpaceS);
    fp->addLayout(row);
    formCancel_ = MakeButton(QString(), Role::SecondaryButton, accountForm_);
    formConfirm_ = MakeButton(QString(), Role::PrimaryButton, accountForm_);
    row->addWidget(formCancel_, 1);
    row->addWidget(formConfirm_, 1);
  }
  up->addWidget(accountForm_);
  // The form stays closed until ShowAccountForm opens it for one of its two uses.
  accountForm_->hide();
  box->addWidget(userPanel_);
  // The page begins in its guest state; Start switches to the account if the config holds a user.
  userPanel_->hide();

  // The point shop.
  QFrame* shop = Card(content, box);
  column->addWidget(shop);
  shopTitle_ = MakeLabel(QString(), Role::Subtitle, shop, false);
  box->addWidget(shopTitle_);
  const std::array<const char*, 4> icons = {":/images/medicine.svg", ":/images/ticket.svg", ":/images/loan.svg",
                                            ":/images/loan.svg"};
  // Arrays count from 0 but shop items from 1. The third row has i = 2 and k = 2, yet its price
  // label is shopPrice3, its texts come from Config.shop3, its price is looked up under 3 and its
  // button buys item 3.
  for (int i = 0; i < 4; ++i) {
    const auto k = static_cast<std::size_t>(i);
    QHBoxLayout* row = Row(box);
    auto* icon = new QLabel(shop);
    icon->setPixmap(SvgPixmap(QString::fromLatin1(icons[k]), QSize(36, 36), devicePixelRatioF()));
    icon->setFixedSize(36, 36);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    shopName_[k] = MakeLabel(QString(), Role::Body, shop, true);  // wraps before the button is cut
    shopName_[k]->setFont(Font(kFontBody, QFont::Bold));
    shopPrice_[k] = MakeLabel(QString(), Role::Body, shop, false);
    shopPrice_[k]->setObjectName(QStringLiteral("shopPrice%1").arg(i + 1));
    shopPrice_[k]->setFont(Font(kFontBody, QFont::Bold));
    shopPrice_[k]->setStyleSheet(QStringLiteral("color: %1;").arg(Css(kAccent)));
    shopInfo_[k] = MakeLabel(QString(), Role::Muted, shop, true);
    auto* head = new QHBoxLayout();
    head->setSpacing(kSpaceS);
    head->addWidget(shopName_[k], 1);
    head->addWidget(shopPrice_[k], 0, Qt::AlignTop);
    texts->addLayout(head);
    texts->addWidget(shopInfo_[k]);
    row->addLayout(texts, 1);
    buy_[k] = MakeButton(QString(), Role::PrimaryButton, shop);
    SetButtonMinWidth(buy_[k], 76);
    row->addWidget(buy_[k], 0, Qt::AlignVCenter);
    // The lambda copies this row's number. Capturing the loop variable by reference would leave
    // the handler reading a variable that is gone by the time the button is pressed.
    const int id = i + 1;
    connect(buy_[k], &QPushButton::clicked, this, [this, id] { OnClickBuy(id); });
  }

  // Sound, tutorial, pause and the way back.
  QFrame* settings = Card(content, box);
  column->addWidget(settings);
  // Both pointers are passed by reference, so one call fills in a pair of members. The row goes
  // into whatever card `box` points to, here the settings card.
  auto slider = [&](QLabel*& label, QSlider*& s) {
    QHBoxLayout* row = Row(box);
    label = MakeLabel(QString(), Role::Body, settings, false);
    label->setMinimumWidth(64);
    s = new CalmSlider(settings);
    // The slider works in whole percent while the config keeps 0 to 1. Start converts between the
    // two, and the change handlers pass the percent on unchanged.
    s->setRange(0, 100);
    s->setMinimumHeight(kTouch);
    row->addWidget(label);
    row->addWidget(s, 1);
  };
  slider(musicLabel_, music_);
  slider(soundLabel_, sound_);
  {
    QHBoxLayout* row = Row(box);
    eventPopUpLabel_ = MakeLabel(QString(), Role::Body, settings, false);
    eventPopUp_ = MakeButton(QString(), Role::SecondaryButton, settings);
    eventPopUp_->setObjectName(QStringLiteral("eventPopUp"));
    row->addWidget(eventPopUpLabel_);
    row->addWidget(eventPopUp_, 1);
  }
  {
    QHBoxLayout* row = Row(box);
    tutorial_ = MakeButton(QString(), Role::SecondaryButton, settings);
    pause_ = MakeButton(QString(), Role::SecondaryButton, settings);
    row->addWidget(tutorial_, 1);
    row->addWidget(pause_, 1);
  }
  back_ = MakeButton(QString(), Role::DangerButton, settings);
  box->addWidget(back_);
  column->addStretch(1);

  auto* black = new BlackPanel(this);
  // The overlay only reports the tap. Ending the pause is left to OnCloseBlackPanel, so that
  // hiding the overlay and resuming the game stay together.
  black->onTap = [this] { OnCloseBlackPanel(); };
  resumeText_ = black->label;
  black->hide();
  blackPanel_ = black;

  connect(login_, &QPushButton::clicked, this, [this] { OnClickLogin(); });
  connect(register_, &QPushButton::clicked, this, [this] { OnClickRegister(); });
  connect(password_, &QLineEdit::returnPressed, this, [this] { OnClickLogin(); });
  connect(refresh_, &QPushButton::clicked, this, [this] { OnClickRefresh(); });
  connect(watchAd_, &QPushButton::clicked, this, [this] { OnGetADPoint(); });
  connect(upload_, &QPushButton::clicked, this, [this] { OnClickUploadSave(); });
  connect(download_, &QPushButton::clicked, this, [this] { OnClickDownloadSave(); });
  connect(changePassword_, &QPushButton::clicked, this, [this] { OnClickChangePassword(); });
  connect(signOut_, &QPushButton::clicked, this, [this] { OnClickSignOut(); });
  connect(deleteAccount_, &QPushButton::clicked, this, [this] { OnClickDeleteAccount(); });
  connect(formConfirm_, &QPushButton::clicked, this, [this] { OnConfirmAccountForm(); });
  connect(formCancel_, &QPushButton::clicked, this, [this] { OnCancelAccountForm(); });
  connect(tutorial_, &QPushButton::clicked, this, [this] { OnClickTutorial(); });
  connect(eventPopUp_, &QPushButton::clicked, this, [this] { OnClickEventPopUp(); });
  connect(pause_, &QPushButton::clicked, this, [this] { OnOpenBlackPanel(); });
  connect(back_, &QPushButton::clicked, this, [this] { OnBackIndex(); });
  // valueChanged also fires when code sets the value, not just when the player drags. That is why
  // Start blocks signals while it fills in the sliders.
  connect(music_, &QSlider::valueChanged, this, [this](int v) { OnChangeMusic(v); });
  connect(sound_, &QSlider::valueChanged, this, [this](int v) { OnChangeSound(v); });

  // Texts are filled in here so the page is not blank before Start, which fetches the language
  // again and repeats the call.
  i18_ = DataManager::instance->i18;
  ApplyTexts();
}

ConfigPanel::~ConfigPanel() {
  // Requests still in flight are abandoned with their routines; the overlay may live on the canvas.
  account_.reset();
  // While the overlay is still a child, QWidget's destructor deletes it. Once it has been moved to
  // another parent it has to be deleted here, unless that parent went first, in which case the
  // pointer is already null.
  if (blackPanel_ && blackPanel_->parent() != this) delete blackPanel_.data();
}

// This is the live config, not a copy, so a read after Execute sees what the command stored. The
// reference is writable even though the method is const.
ConfigData& ConfigPanel::config() const { return DataManager::instance->config; }

// Without a language table the result is an empty string, so controls show blank instead of
// failing.
std::string ConfigPanel::Text(std::string_view key) const { return i18_ ? i18_->GetText(key) : std::string(); }

void ConfigPanel::ApplyTexts() {
  titleText_->setText(Q(Text("Menu.config")));
  loginHint_->setText(Q(Text("Config.loginHint")));
  email_->setPlaceholderText(Q(Text("Config.email")));
  password_->setPlaceholderText(Q(Text("Config.password")));
  login_->setText(Q(Text("Config.login")));
  register_->setText(Q(Text("Config.register")));
  refresh_->setText(Q(Text("Config.refresh")));
  watchAd_->setText(Q(Text("Config.watchAd")));
  cloudTitle_->setText(Q(Text("Config.cloud")));
  upload_->setText(Q(Text("Config.upload")));
  download_->setText(Q(Text("Config.download")));
  changePassword_->setText(Q(Text("Config.changePassword")));
  signOut_->setText(Q(Text("Config.signOut")));
  deleteAccount_->setText(Q(Text("Config.deleteAccount")));
  currentPassword_->setPlaceholderText(Q(Text("Config.currentPassword")));
  newPassword_->setPlaceholderText(Q(Text("Config.newPassword")));
  newPasswordAgain_->setPlaceholderText(Q(Text("Config.newPasswordAgain")));
  formCancel_->setText(Q(Text("Config.cancel")));
  // Passing the current mode rewords an open form without closing it, and the passwords typed so
  // far stay in place.
  ShowAccountForm(formMode_);
  shopTitle_->setText(Q(Text("Config.shop")));
  for (int i = 0; i < 4; ++i) {
    const auto k = static_cast<std::size_t>(i);
    const std::string n = std::to_string(i + 1);
    shopName_[k]->setText(Q(Text("Config.shop" + n)));
    shopInfo_[k]->setText(Q(Text("Config.shop" + n + "Info")));
    buy_[k]->setText(Q(Text("Config.buy")));
  }
  ShowPrices();
  musicLabel_->setText(Q(Text("Config.music")));
  soundLabel_->setText(Q(Text("Config.sound")));
  tutorial_->setText(Q(Text("Config.tutorial")));
  eventPopUpLabel_->setText(Q(Text("Config.eventPopUp")));
  eventPopUp_->setText(Q(Text(EventPopUpKey(config().eventPopUp))));
  // The button's own text is just the current choice, so the accessible name joins label and
  // choice to make sense when read aloud. OnClickEventPopUp must rebuild it in the same way.
  eventPopUp_->setAccessibleName(eventPopUpLabel_->text() + QStringLiteral(": ") + eventPopUp_->text());
  pause_->setText(Q(Text("Config.pause")));
  back_->setText(Q(Text("Config.backIndex")));
  busy_->setText(Q(Text("Config.busy")));
  // This has to come after the plain caption set above, since it replaces it with the loading text
  // while no ad is ready.
  DrawAdButton();
  resumeText_->setText(Q(Text("Config.resume")));
}

void ConfigPanel::Start() {
  // A second run would register the refresh callback again and ask for another ad.
  if (started_) return;
  started_ = true;
  DataManager& dm = *DataManager::instance;
  i18_ = dm.i18;
  ApplyTexts();
  {
    // Showing the settings moves no slider handler.
    const QSignalBlocker m(music_);
    const QSignalBlocker s(sound_);
    // Clamping comes first, so a stored 1.3 shows as 100. Rounding then picks the nearest step:
    // 0.456 becomes 46, where a plain cast would cut it to 45.
    music_->setValue(static_cast<int>(std::lround(std::clamp(dm.config.music, 0.0f, 1.0f) * 100.0f)));
    sound_->setValue(static_cast<int>(std::lround(std::clamp(dm.config.sound, 0.0f, 1.0f) * 100.0f)));
  }
  dm.log().Debug("加载广告！");
  // The ad is asked for as soon as the page starts, for guests as well. ReloadAdForAccount
  // replaces it if the user has changed by then.
  adObject_->LoadRewardAd();
  if (config().userID != 0) {
    ShowAccount();
  } else {
    loginPanel_->show();
    userPanel_->hide();
  }
  dm.RegisterRefreshEvent(
      "ConfigPanel", [this](const std::string& item) { RefreshNow(item); }, life_);
}

// Only the overlay is hidden here. The pause has already ended elsewhere, so no command is sent;
// other refresh items and a pause still in force leave the overlay alone.
void ConfigPanel::RefreshNow(const std::string& item) {
  // One pause: resumed from the header's controls or keys, the overlay that shows it goes too.
  if (item == "speed" && blackPanel_ && blackPanel_->isVisible() && !DataManager::instance->playerPaused())
    blackPanel_->hide();
}

// The prices are the server's: none is shown until it has said them.
void ConfigPanel::ShowPrices() {
  for (int i = 0; i < 4; ++i) {
    const auto k = static_cast<std::size_t>(i);
    const auto price = account_ ? account_->prices().find(i + 1) : std::map<int, int>::const_iterator();
    // account_ is tested first because the iterator above is only a default value without a
    // service, and such an iterator must not be compared with the map's end.
    const bool known = account_ && price != account_->prices().end();
    shopPrice_[k]->setText(known ? Q(Format(Text("Config.price"), price->second)) : QString());
    shopPrice_[k]->setVisible(known);
  }
}

void ConfigPanel::ShowAccount() {
  const ConfigData& c = config();
  // Every sign-up gets the same default name; such an account is shown by its e-mail address, and
  // without one (signed in before it was kept) by the default name in the player's language.
  const bool defaultName = c.username.empty() || c.username == builtin::kGuestName.zh;
  const std::string name = !defaultName       ? c.username
                           : !c.email.empty() ? c.email
                                              : DataManager::instance->Text(builtin::kGuestName);
  nameText_->setText(Q(Format(Text("Config.name"), name, c.userID)));
  pointText_->setText(Q(Format(Text("Config.point"), c.point, c.adLimit)));
  userPanel_->show();
  loginPanel_->hide();
}

// Nothing happens unless the user is gone and the login form is still hidden. isVisibleTo asks
// whether the form would show if the page did, so the answer holds while another tab is open.
void ConfigPanel::DrawAccountPanels() {
  // A sign-out (a 401 of any request) brings the login form back at once.
  if (config().userID == 0 && !loginPanel_->isVisibleTo(this)) {
    // Closing the form first clears its password fields, so nothing typed for the old account is
    // left when someone signs in again.
    ShowAccountForm(AccountForm::Hidden);
    loginPanel_->show();
    userPanel_->hide();
  }
}

// One form serves both actions, with hint, fields, caption and colour chosen by the mode. Changing
// the mode or closing empties the fields, while a repeat call with the mode already open only
// refreshes the wording.
void ConfigPanel::ShowAccountForm(AccountForm mode) {
  // Typed passwords never outlive the form they were typed for.
  if (mode != formMode_ || mode == AccountForm::Hidden) {
    for (QLineEdit* field : {currentPassword_, newPassword_, newPasswordAgain_}) field->clear();
  }
  formMode_ = mode;
  if (mode == AccountForm::Hidden) {
    accountForm_->hide();
    return;
  }
  const bool change = mode == AccountForm::ChangePassword;
  formHint_->setText(Q(Text(change ? "Config.changePasswordHint" : "Config.deleteHint")));
  // Deleting needs just the current password, so both new-password fields are hidden for it.
  newPassword_->setVisible(change);
  newPasswordAgain_->setVisible(change);
  formConfirm_->setText(Q(Text(change ? "Config.confirmChange" : "Config.confirmDelete")));
  theme::SetRole(formConfirm_, change ? theme::Role::PrimaryButton : theme::Role::DangerButton);
  accountForm_->show();
}

// The button toggles its form: a second press closes it, and a press while the delete form is open
// switches over, which empties the fields. Guests are turned away because there is no account to
// act on.
void ConfigPanel::OnClickChangePassword() {
  if (account_->IsGuest()) return;
  ShowAccountForm(formMode_ == AccountForm::ChangePassword ? AccountForm::Hidden : AccountForm::ChangePassword);
  if (formMode_ != AccountForm::Hidden) currentPassword_->setFocus();
}

// The counterpart of OnClickChangePassword with the same toggle. It only opens the form; the
// deletion is requested by OnConfirmAccountForm.
void ConfigPanel::OnClickDeleteAccount() {
  if (account_->IsGuest()) return;
  ShowAccountForm(formMode_ == AccountForm::DeleteAccount ? AccountForm::Hidden : AccountForm::DeleteAccount);
  if (formMode_ != AccountForm::Hidden) currentPassword_->setFocus();
}

void ConfigPanel::OnCancelAccountForm() { ShowAccountForm(AccountForm::Hidden); }

// formMode_ decides which request is sent, so it must match what the form shows, and
// ShowAccountForm sets both together. The form is not closed here.
void ConfigPanel::OnConfirmAccountForm() {
  if (account_->IsGuest() || formMode_ == AccountForm::Hidden) return;
  if (formMode_ == AccountForm::ChangePassword) {
    account_->ChangePassword(currentPassword_->text().toStdString(), newPassword_->text().toStdString(),
                             newPasswordAgain_->text().toStdString());
  } else {
    account_->DeleteAccount(currentPassword_->text().toStdString());
  }
}

void ConfigPanel::OnClickSignOut() { account_->SignOut(); }

// Clears the login field only. The fields of the account form are emptied by ShowAccountForm.
void ConfigPanel::ClearPassword() { password_->clear(); }

// Takes text keys, not finished texts, and translates them in the panel's language. Without a
// support manager the message is dropped silently.
void ConfigPanel::Alert(const std::string& titleKey, const std::string& textKey) {
  if (SupportManager::instance) SupportManager::instance->SetAlert(Text(titleKey), Text(textKey));
}

void ConfigPanel::OnClickLogin() { account_->Login(email_->text().toStdString(), password_->text().toStdString()); }

void ConfigPanel::OnClickRegister() { account_->SignUp(email_->text().toStdString(), password_->text().toStdString()); }

void ConfigPanel::OnClickRefresh() { account_->RefreshPoint(); }

void ConfigPanel::OnClickUploadSave() { account_->UploadSave(); }

void ConfigPanel::OnClickDownloadSave() { account_->DownloadSave(); }

void ConfigPanel::OnClickBuy(int id) { account_->Buy(id); }

void ConfigPanel::OnGetADPoint() {
  // Two callbacks are chained: the service runs the outer one to start the video, and the ad
  // object is given the inner one, which asks the service to refresh the points. The panel adds no
  // points itself.
  account_->WatchAdForPoints([this] { adObject_->ShowRewardAd([this] { account_->RefreshPoint(); }); });
}

// 0 and any number outside 1 to 3 fall under the default, so an odd stored value still gets a
// caption.
const char* ConfigPanel::EventPopUpKey(int setting) {
  switch (setting) {
    case 1: return "Config.eventPopUpMoney";
    case 2: return "Config.eventPopUpMoneyOnly";
    case 3: return "Config.eventPopUpNone";
    default: return "Config.eventPopUpAll";
  }
}

void ConfigPanel::OnClickEventPopUp() {
  // Each press takes the next choice: every event, money or staff, money only, none, and round.
  const int now = config().eventPopUp;
  // The choice runs 0, 1, 2, 3 and back to 0. A stored value outside that range, such as 7 or -1,
  // also goes to 0, in line with how EventPopUpKey shows it.
  DataManager::instance->Execute(cmd::SetEventPopUp{now >= 0 && now < 3 ? now + 1 : 0});
  // The caption is read back from the config rather than from the number just sent, so it shows
  // what was really stored.
  eventPopUp_->setText(Q(Text(EventPopUpKey(config().eventPopUp))));
  eventPopUp_->setAccessibleName(eventPopUpLabel_->text() + QStringLiteral(": ") + eventPopUp_->text());
}

// The guide is longer than a phone-sized window in English: it scrolls, like the privacy policy.
void ConfigPanel::OnClickTutorial() {
  if (SupportManager::instance)
    SupportManager::instance->SetScrollAlert(Text("Config.wiki"), Text("Config.tutorialInfo"));
}

void ConfigPanel::OnBackIndex() {
  DataManager& dm = *DataManager::instance;
  // The game is stored before the scene change is requested, so progress up to this press is kept.
  dm.StoreSave();
  dm.LoadScene("Index");
  dm.SetTitleHold(true);
}

// The overlay shows the player's own pause, the one the header's pause button sets: resuming from
// either resumes both.
void ConfigPanel::OnOpenBlackPanel() {
  // An overlay that is already up means the pause was set by an earlier call, so neither the
  // command nor the showing is repeated.
  if (!blackPanel_ || blackPanel_->isVisible()) return;
  DataManager::instance->Execute(cmd::SetPaused{true});
  ui::ShowOnCanvas(blackPanel_);
}

void ConfigPanel::OnCloseBlackPanel() {
  if (!blackPanel_ || !blackPanel_->isVisible()) return;
  // Hidden before the command is sent, so a refresh caused by resuming finds no visible overlay in
  // RefreshNow. The visibility test above also makes a second tap harmless.
  blackPanel_->hide();
  DataManager::instance->Execute(cmd::SetPaused{false});
}

void ConfigPanel::OnChangeMusic(int percent) {
  // Players expect the volume controls to work: they set the setting, keep it and apply it.
  DataManager::instance->Execute(cmd::SetVolume{cmd::SetVolume::Of::Music, percent});
  // SetVolumes takes both volumes at once, so the unchanged one is passed along too. The command
  // must run first, because the values are read from the config it updates.
  if (SoundManager::instance) SoundManager::instance->SetVolumes(config().music, config().sound);
}

// Works as OnChangeMusic does, for the effects volume: store by command first, then apply both
// values.
void ConfigPanel::OnChangeSound(int percent) {
  DataManager::instance->Execute(cmd::SetVolume{cmd::SetVolume::Of::Sound, percent});
  if (SoundManager::instance) SoundManager::instance->SetVolumes(config().music, config().sound);
}

void ConfigPanel::SetBusy(bool busy) {
  // A focused button that is disabled hands the focus to the next control, and the scroll area
  // scrolls to show it: the page would jump. The focus waits on the page itself instead and goes
  // back to the button when the request is done.
  std::vector<QPushButton*> held = {login_,          register_, refresh_,       upload_,     download_,
                                    changePassword_, signOut_,  deleteAccount_, formConfirm_};
  // The ad button is left out because DrawAdButton owns its enabled state, and unlocking it here
  // could enable it with no ad ready. The form's cancel button stays usable during a request as
  // well.
  held.insert(held.end(), buy_.begin(), buy_.end());
  if (busy) {
    QWidget* focused = focusWidget();
    if (focused && std::find(held.begin(), held.end(), focused) != held.end()) {
      // The button is remembered only if it is about to be disabled. Focus in a text field or on a
      // slider stays where it is.
      parkedFocus_ = focused;
      content_->setFocus(Qt::OtherFocusReason);
    }
  }
  const int scrolled = scroll_->verticalScrollBar()->value();
  busy_->setVisible(busy);
  if (busy) {
    // The geometry is set afresh on each showing because resizeEvent skips a hidden banner, so the
    // width may have changed since. Raising it puts it above the scroll area.
    busy_->setGeometry(0, 0, width(), busy_->sizeHint().height());
    busy_->raise();
  }
  for (QPushButton* b : held) b->setEnabled(!busy);
  // Puts the page back where it was in case the changes above made it scroll.
  scroll_->verticalScrollBar()->setValue(scrolled);
  // This must follow the enabling loop, since a disabled button would fail the test below. The
  // focus returns only if it still waits on the page: a player who has moved to another control is
  // left there, and a login button hidden by a successful login is skipped.
  if (!busy && parkedFocus_) {
    if (content_->hasFocus() && parkedFocus_->isVisibleTo(this) && parkedFocus_->isEnabled())
      parkedFocus_->setFocus(Qt::OtherFocusReason);
    parkedFocus_ = nullptr;
  }
}

// An ad loaded for user 0 is replaced once user 42 has signed in, while an ad already loaded for
// 42 is kept.
void ConfigPanel::ReloadAdForAccount() {
  // An ad loaded for a guest credits nobody: after a login or sign-up the next one is asked for
  // the account (a video on screen keeps running; its close loads the next one).
  if (adObject_->loadedForUser() != config().userID && !adObject_->showing()) adObject_->LoadRewardAd();
}

void ConfigPanel::DrawAdButton() {
  // While no video is ready the button says so rather than doing nothing.
  const bool ready = adObject_ && adObject_->rewardAd() != nullptr;
  watchAd_->setText(Q(Text(ready ? "Config.watchAd" : "Config.adLoading")));
  watchAd_->setEnabled(ready);
}

void ConfigPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // No layout manages the banner, so its width has to follow the page by hand. A hidden one can
  // wait, because SetBusy places it when it is next shown.
  if (busy_->isVisible()) busy_->setGeometry(0, 0, width(), busy_->sizeHint().height());
}

}  // namespace qf
