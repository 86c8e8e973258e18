// The title screen: its layout, its buttons and the language change.
#include "ui/index_screen.h"

#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <future>
#include <mutex>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "audio/sound_manager.h"
#include "core/data_manager.h"
#include "core/game_store.h"
#include "core/past_lives.h"
#include "core/save_data.h"
#include "i18/format.h"
#include "core/support_manager.h"
#include "ui/panels/panel_common.h"
#include "ui/text_prefab.h"
#include "ui/theme.h"
#include "ui/ui_context.h"

namespace qf::ui {

namespace {
// Height over width: multiply a width by it to get the height, divide a height by it to get the
// width.
constexpr double kHeroAspect = 240.0 / 360.0;  // title-hero.svg's view box

const QString kHero = QStringLiteral(":/images/title-hero.svg");

// The largest hero that fits both the full width and 42% of the height; the tighter bound sets the
// height and the width follows from it. A 1920×1080 window allows 1280 by width but 453 by height,
// so the result is 679×453. Both numbers are cut down to whole pixels.
QSize HeroSize(const QSize& screen) {
  const int h = std::min(int(screen.width() * kHeroAspect), int(screen.height() * 0.42));
  return {int(h / kHeroAspect), h};
}

// The picture drawn ahead by PrepareHero, taken by the first title screen whose size matches.
struct PreparedHero {
  // Guards the three fields below, which PrepareHero writes and HeroPixmap reads.
  std::mutex lock;
  // Valid from PrepareHero until HeroPixmap takes the result; size and dpr describe this picture
  // and mean something only while it is valid.
  std::future<QImage> image;
  QSize size;
  qreal dpr = 1.0;
};
// Built on first use and shared by PrepareHero and HeroPixmap. If the picture is never taken,
// destroying the future at exit waits for the drawing to finish.
PreparedHero& Prepared() {
  static PreparedHero p;
  return p;
}

// Runs on a worker thread, so it draws into a QImage: a QPixmap belongs to the GUI thread, and
// HeroPixmap converts the image there.
QImage RenderHero(QSize size, qreal dpr) {
  // The buffer is in device pixels: 360×240 at a ratio of 2 gives 720×480.
  QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QSvgRenderer renderer(kHero);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter);
  painter.end();
  // Set after the painter has ended, so the drawing above fills the buffer in plain device pixels;
  // from here on the image counts as its logical size.
  image.setDevicePixelRatio(dpr);
  return image;
}

// Call on the GUI thread. The lock is held while waiting for the worker, which cannot deadlock
// because RenderHero never takes it.
QPixmap HeroPixmap(QSize size, qreal dpr) {
  PreparedHero& p = Prepared();
  std::lock_guard<std::mutex> guard(p.lock);
  // get() blocks until the drawing is done and leaves the future invalid, so the prepared picture
  // serves one call; later resizes draw their own. The ratios are floating-point values, hence the
  // fuzzy comparison.
  if (p.image.valid() && p.size == size && qFuzzyCompare(p.dpr, dpr)) return QPixmap::fromImage(p.image.get());
  if (p.image.valid()) p.image.get();  // a picture for another size: finish it and let it go
  return theme::SvgPixmap(kHero, size, dpr);
}

// A row that gives `w` the whole width up to its maximum, centred beyond that.
QHBoxLayout* Centred(QWidget* w) {
  // The side stretches get 1 part in 1002 each until `w` reaches its maximum width, then they
  // share what is left over. With a maximum of 480 in a 1280 wide row, 400 remains on either side.
  // The row has no parent yet; the caller's addLayout takes it over.
  auto* row = new QHBoxLayout();
  row->setContentsMargins(0, 0, 0, 0);
  row->addStretch(1);
  row->addWidget(w, 1000);
  row->addStretch(1);
  return row;
}

QString FlagPicture(int language) { return QStringLiteral(":/images/language/%1.svg").arg(language); }

// The chooser's backdrop: a tap beside the card closes it.
class LanguageBackdrop final : public QWidget {
 public:
  // Qt is not to erase the background, so the screen beneath shows through the colour painted in
  // paintEvent.
  explicit LanguageBackdrop(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_NoSystemBackground); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), theme::kBackdrop);
  }
  void mousePressEvent(QMouseEvent* event) override {
    // Presses that the card or its labels don't accept travel up to this widget, with the position
    // mapped to it. Without the childAt check a tap on the card's heading would close the chooser
    // too.
    if (!childAt(event->position().toPoint())) hide();
  }
};
}  // namespace

IndexScreen::IndexScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("screenRoot"));
  // A QWidget subclass needs this attribute for a style sheet's background to be painted.
  setAttribute(Qt::WA_StyledBackground);

  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, theme::kSpaceL);
  v->setSpacing(0);

  hero_ = new QLabel(this);
  hero_->setObjectName(QStringLiteral("indexHero"));
  hero_->setAlignment(Qt::AlignCenter);
  // Ignored across, so the pixmap's width never keeps the window from becoming narrower; the fixed
  // height comes from resizeEvent.
  hero_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  v->addWidget(hero_);

  auto* brand = new QVBoxLayout();
  brand->setContentsMargins(theme::kSpaceXL, theme::kSpaceS, theme::kSpaceXL, 0);
  brand->setSpacing(theme::kSpaceXS);
  auto* titleRow = new QHBoxLayout();
  titleRow->setSpacing(theme::kSpaceS);
  auto* mark = new QLabel(this);
  mark->setPixmap(theme::SvgPixmap(QStringLiteral(":/images/logo-mark.svg"), QSize(44, 44), devicePixelRatioF()));
  mark->setFixedSize(44, 44);
  auto* title = theme::MakeLabel(QString(), theme::Role::Title, this, false);
  title->setObjectName(QStringLiteral("indexTitle"));
  // The constructor leaves texts empty and stores only their key; Start looks for this property
  // and fills them in. A new static label needs a textKey to be included.
  title->setProperty("textKey", QStringLiteral("Index.title"));
  title->setStyleSheet(QStringLiteral("font-size: %1px; font-weight: 800; color: %2;")
                           .arg(theme::kFontHero)
                           .arg(theme::Css(theme::kPrimaryDark)));
  titleRow->addStretch(1);
  titleRow->addWidget(mark);
  titleRow->addWidget(title);
  titleRow->addStretch(1);
  brand->addLayout(titleRow);
  auto* subtitle = theme::MakeLabel(QString(), theme::Role::Muted, this);
  subtitle->setObjectName(QStringLiteral("indexSubtitle"));
  subtitle->setProperty("textKey", QStringLiteral("Index.subtitle"));
  subtitle->setAlignment(Qt::AlignHCenter);
  subtitle->setStyleSheet(QStringLiteral("font-size: %1px;").arg(theme::kFontBody));
  brand->addWidget(subtitle);
  v->addLayout(brand);
  // With the stretch of 1 below the buttons, two thirds of the spare height go above them and one
  // third below.
  v->addStretch(2);

  // On a wide window the buttons keep a phone's width, centred.
  auto* actionBox = new QWidget(this);
  actionBox->setMaximumWidth(480);
  actionBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* actions = new QVBoxLayout(actionBox);
  actions->setContentsMargins(theme::kSpaceXL + 8, 0, theme::kSpaceXL + 8, 0);
  actions->setSpacing(theme::kSpaceM);
  newButton_ = theme::MakeButton(QString(), theme::Role::AccentButton, actionBox);
  newButton_->setObjectName(QStringLiteral("indexNew"));
  newButton_->setProperty("textKey", QStringLiteral("Index.newGame"));
  newButton_->setMinimumHeight(52);
  loadButton_ = theme::MakeButton(QString(), theme::Role::PrimaryButton, actionBox);
  loadButton_->setObjectName(QStringLiteral("indexLoad"));
  loadButton_->setProperty("textKey", QStringLiteral("Index.continue"));
  loadButton_->setMinimumHeight(52);
  // After an ending, Continue goes back to the last save before it: this says which.
  loadInfo_ = theme::MakeLabel(QString(), theme::Role::Muted, actionBox);
  loadInfo_->setObjectName(QStringLiteral("indexLoadInfo"));
  loadInfo_->setAlignment(Qt::AlignHCenter);
  loadInfo_->setWordWrap(true);
  // It has no textKey, so Start's pass leaves it alone; DrawLoad writes and shows it when it
  // applies.
  loadInfo_->hide();
  pastLivesButton_ = theme::MakeButton(QString(), theme::Role::SecondaryButton, actionBox);
  pastLivesButton_->setObjectName(QStringLiteral("indexPastLives"));
  pastLivesButton_->setProperty("textKey", QStringLiteral("PastLives.button"));
  pastLivesButton_->setMinimumHeight(44);
  actions->addWidget(newButton_);
  actions->addWidget(loadButton_);
  actions->addWidget(loadInfo_);
  actions->addWidget(pastLivesButton_);
  v->addLayout(Centred(actionBox));
  v->addStretch(1);

  auto* bottom = new QHBoxLayout();
  bottom->setContentsMargins(theme::kSpaceL, 0, theme::kSpaceL, 0);
  languageButton_ = theme::MakeButton(QString(), theme::Role::FlatButton, this);
  languageButton_->setObjectName(QStringLiteral("indexLanguage"));
  languageButton_->setProperty("textKey", QStringLiteral("Index.language"));
  languageButton_->setIconSize(QSize(26, 26));
  privacyButton_ = theme::MakeButton(QString(), theme::Role::FlatButton, this);
  privacyButton_->setObjectName(QStringLiteral("indexPrivacy"));
  privacyButton_->setProperty("textKey", QStringLiteral("Index.privacy"));
  bottom->addWidget(languageButton_);
  bottom->addStretch(1);
  bottom->addWidget(privacyButton_);
  v->addLayout(bottom);

  connect(newButton_, &QPushButton::clicked, this, &IndexScreen::OnClickNew);
  connect(loadButton_, &QPushButton::clicked, this, &IndexScreen::OnClickLoad);
  connect(languageButton_, &QPushButton::clicked, this, &IndexScreen::OnClickLanguage);
  connect(privacyButton_, &QPushButton::clicked, this, &IndexScreen::OnClickPrivacyPolicy);
  connect(pastLivesButton_, &QPushButton::clicked, this, &IndexScreen::OnClickPastLives);
}

// Built when first asked for: most starts never open the chooser.
void IndexScreen::BuildLanguagePanel() {
  // Later calls keep the panel already built, so OnClickLanguage can call this on every click.
  if (languagePanel_) return;
  // A child of the screen but in none of its layouts, so it can cover everything; OnClickLanguage
  // and resizeEvent set its geometry.
  languagePanel_ = new LanguageBackdrop(this);
  languagePanel_->setObjectName(QStringLiteral("languagePanel"));
  auto* outer = new QVBoxLayout(languagePanel_);
  outer->setContentsMargins(theme::kSpaceXL, theme::kSpaceXL, theme::kSpaceXL, theme::kSpaceXL);
  outer->addStretch(1);
  auto* card = new QFrame(languagePanel_);
  theme::SetRole(card, theme::Role::Dialog);
  card->setMaximumWidth(440);
  card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* cv = new QVBoxLayout(card);
  cv->setContentsMargins(theme::kSpaceXL, theme::kSpaceXL, theme::kSpaceXL, theme::kSpaceXL);
  cv->setSpacing(theme::kSpaceM);
  auto* heading = theme::MakeLabel(QString(), theme::Role::Subtitle, card);
  heading->setObjectName(QStringLiteral("languageTitle"));
  heading->setProperty("textKey", QStringLiteral("Index.languageTitle"));
  heading->setAlignment(Qt::AlignHCenter);
  cv->addWidget(heading);
  // `index` is the language number throughout: it picks the flag, names the button, and goes to
  // SetLanguage through OnChangeLanguage.
  auto makeChoice = [&](int index, const char* key) {
    auto* b = theme::MakeButton(QString(), theme::Role::SecondaryButton, card);
    b->setObjectName(QStringLiteral("languageChoice%1").arg(index));
    b->setProperty("textKey", QString::fromLatin1(key));
    b->setIconSize(QSize(30, 30));
    b->setIcon(theme::SvgIcon(FlagPicture(index), b->iconSize(), devicePixelRatioF()));
    b->setMinimumHeight(56);
    // The index is captured by value because the connection outlives this call.
    connect(b, &QPushButton::clicked, this, [this, index] { OnChangeLanguage(index); });
    cv->addWidget(b);
    return b;
  };
  english_ = makeChoice(1, "Index.english");
  chinese_ = makeChoice(2, "Index.chinese");
  outer->addLayout(Centred(card));
  outer->addStretch(1);
  languagePanel_->hide();
  // Start's pass over the text keys has usually run before this panel exists, so the panel fills
  // in its own texts.
  for (QWidget* w : languagePanel_->findChildren<QWidget*>()) {
    const QVariant key = w->property("textKey");
    if (key.isValid()) ApplyTextPrefab(w, key.toString().toStdString());
  }
}

// BuildLanguagePanel sets both buttons, so ask after the chooser has been opened. An index other
// than 1 or 2 gives null.
QPushButton* IndexScreen::languageChoice(int index) const {
  return index == 1 ? english_ : index == 2 ? chinese_ : nullptr;
}

// Fills in what the constructor left blank: the flag, the keyed texts, and the state of the
// Continue button.
void IndexScreen::Start() {
  SetDialogCanvas(this);
  DataManager* dm = DataManager::instance;
  const int language = dm ? dm->config.language : 0;
  languageImage_ = language;
  languageButton_->setIcon(theme::SvgIcon(FlagPicture(language), languageButton_->iconSize(), devicePixelRatioF()));
  // The static labels of the layout, each with its key.
  for (QWidget* w : findChildren<QWidget*>()) {
    const QVariant key = w->property("textKey");
    if (key.isValid()) ApplyTextPrefab(w, key.toString().toStdString());
  }
  DrawLoad();
  KeepMusic("City");
}

// Decides between three states: no Continue button, the button alone, or the button with a line
// naming the company and date it returns to.
void IndexScreen::DrawLoad() {
  DataManager* dm = DataManager::instance;
  GameStore* store = dm ? dm->services().store : nullptr;
  // Without a save there is nothing to continue (an unreadable one is offered: loading says why).
  const bool saved = store && store->SaveExists();
  loadButton_->setVisible(saved);
  // Cleared before the checks, so each early return below leaves no old text on show or for a
  // screen reader.
  loadInfo_->hide();
  loadButton_->setAccessibleDescription(QString());
  if (!saved) return;
  const std::vector<PastLife> lives = store->ReadPastLives();
  // Without a past life no ending can match, so the save need not be read.
  if (lives.empty()) return;
  SaveLoad last = store->ReadSave();
  // The button stays visible here; only the extra line is left out.
  if (last.status != LoadStatus::Ok || !last.save || !last.save->company) return;
  // The line is for a save whose own story has ended. With past lives from stories A and B, a save
  // of B gets it and a save of C does not.
  const bool ended = std::any_of(lives.begin(), lives.end(), [&](const PastLife& p) { return p.story == last.story; });
  if (!ended) return;
  // Refers into `last`, which must stay alive until the text is made. `dm` is not null by now,
  // since `saved` needs a store and the store comes from it.
  const SaveData& s = *last.save;
  const QString info = QString::fromStdString(Format(dm->i18->GetText("Index.continueInfo"), s.company->name,
                                                     Format(dm->i18->GetText("date"), s.year, s.month, s.day)));
  loadInfo_->setText(info);
  loadInfo_->show();
  loadButton_->setAccessibleDescription(info);
}

void IndexScreen::OnClickNew() {
  if (DataManager::instance) DataManager::instance->NewGame();
}

void IndexScreen::OnClickLoad() {
  if (DataManager::instance) DataManager::instance->LoadSave();
}

void IndexScreen::OnClickLanguage() {
  BuildLanguagePanel();
  // No layout sizes the panel, so it is fitted to the screen at each opening and raised above its
  // siblings.
  languagePanel_->setGeometry(rect());
  languagePanel_->show();
  languagePanel_->raise();
}

void IndexScreen::OnChangeLanguage(int index) {
  if (languagePanel_) languagePanel_->hide();
  DataManager* dm = DataManager::instance;
  if (!dm) return;
  // Must come before LoadScene, so that the title screen's Start reads the new language for its
  // flag and texts.
  dm->Execute(cmd::SetLanguage{index});  // written and the texts built again
  dm->LoadScene("Index");
}

void IndexScreen::OnClickPrivacyPolicy() {
  DataManager* dm = DataManager::instance;
  if (!dm || !SupportManager::instance) return;
  SupportManager::instance->SetScrollAlert(dm->i18->GetText("privacyPolicyTitle"), dm->i18->GetText("privacyPolicy"));
}

void IndexScreen::OnClickPastLives() {
  DataManager* dm = DataManager::instance;
  if (!dm || !SupportManager::instance) return;
  // Stays empty without a store; the alert is still opened, with the text made for an empty list.
  std::vector<PastLife> lives;
  if (GameStore* store = dm->services().store) lives = store->ReadPastLives();
  SupportManager::instance->SetScrollAlert(
      dm->i18->GetText("PastLives.title"), PastLivesText(*dm->i18, std::move(lives), [](long long v) {
        // English writes money one way everywhere; Chinese in 万.
        return DataManager::instance->config.language == 1 ? panels::Money(double(v)) : panels::BigNumber(v);
      }));
}

// Starts the drawing ahead of the title screen. It pays off only if `windowSize` and the ratio
// lead to the size and ratio the screen later asks for; otherwise HeroPixmap drops the picture and
// draws again.
void IndexScreen::PrepareHero(const QSize& windowSize, qreal devicePixelRatio) {
  PreparedHero& p = Prepared();
  std::lock_guard<std::mutex> guard(p.lock);
  // A picture not yet taken is kept, even if this call is for another size.
  if (p.image.valid()) return;
  p.size = HeroSize(windowSize);
  p.dpr = devicePixelRatio;
  // The async policy makes the work start now; a deferred one would run only at get(), on the GUI
  // thread. The arguments are copied, so the worker doesn't touch the shared struct.
  p.image = std::async(std::launch::async, RenderHero, p.size, p.dpr);
}

void IndexScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Worked out from the screen's own size and not the label's, so fixing the label's height below
  // doesn't feed back into the result.
  const QSize size = HeroSize(this->size());
  hero_->setFixedHeight(size.height());
  hero_->setPixmap(HeroPixmap(size, devicePixelRatioF()));
  // Keeps an open chooser covering the whole screen.
  if (languagePanel_) languagePanel_->setGeometry(rect());
}

}  // namespace qf::ui
