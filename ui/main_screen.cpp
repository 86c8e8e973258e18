// The main screen: its layout, the start order of its parts and the sound cues of play.
#include "ui/main_screen.h"

#include <QLabel>
#include <QVBoxLayout>

#include "audio/sound_manager.h"
#include "core/data_manager.h"
#include "ui/header.h"
#include "ui/menu.h"
#include "ui/text_prefab.h"
#include "ui/theme.h"
#include "ui/ui_context.h"

// The panels come from ui/panels/ when they are built; until then each tab shows a titled frame.
#if QF_HAVE_PANELS && __has_include("ui/panels/overall_panel.h")
#include "ui/panels/overall_panel.h"
#define QF_OVERALL_PANEL 1
#endif
#if QF_HAVE_PANELS && __has_include("ui/panels/tactics_panel.h")
#include "ui/panels/tactics_panel.h"
#define QF_TACTICS_PANEL 1
#endif
#if QF_HAVE_PANELS && __has_include("ui/panels/employ_panel.h")
#include "ui/panels/employ_panel.h"
#define QF_EMPLOY_PANEL 1
#endif

namespace qf::ui {

namespace {
PanelMaker& ConfigMaker() {
  static PanelMaker maker;
  return maker;
}

// A tab whose panel is not part of this build: a card with the tab's title.
QWidget* Placeholder(QWidget* parent, const char* key, const char* name) {
  auto* panel = new QWidget(parent);
  panel->setObjectName(QString::fromLatin1(name));
  auto* v = new QVBoxLayout(panel);
  v->setContentsMargins(theme::kSpaceL, theme::kSpaceL, theme::kSpaceL, theme::kSpaceL);
  auto* card = theme::MakeCard(panel);
  auto* cv = new QVBoxLayout(card);
  cv->setContentsMargins(theme::kSpaceL, theme::kSpaceL, theme::kSpaceL, theme::kSpaceL);
  auto* title = theme::MakeLabel(QString(), theme::Role::Subtitle, card);
  title->setObjectName(QStringLiteral("placeholderTitle"));
  title->setProperty("textKey", QString::fromLatin1(key));
  cv->addWidget(title);
  cv->addStretch(1);
  v->addWidget(card, 1);
  return panel;
}

void Cue(const char* scene) {
  if (SoundManager::instance) SoundManager::instance->PlaySoundByScene(scene);
}
}  // namespace

void SetConfigPanelMaker(PanelMaker maker) { ConfigMaker() = std::move(maker); }

MainScreen::MainScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("screenRoot"));
  setAttribute(Qt::WA_StyledBackground);
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);

  header_ = new Header(this);
  v->addWidget(header_);

  auto* content = new QWidget(this);
  content->setObjectName(QStringLiteral("panelArea"));
  auto* cv = new QVBoxLayout(content);
  cv->setContentsMargins(0, 0, 0, 0);
  cv->setSpacing(0);
  std::vector<std::function<void()>> starts;

#ifdef QF_OVERALL_PANEL
  auto* overall = new OverallPanel(content);
  overall_ = overall;
  starts.push_back([overall] { overall->Start(); });
  onStatistic_ = [overall] { overall->OnClickStatistic(); };
#else
  overall_ = Placeholder(content, "Menu.overall", "overallPanel");
#endif
  if (ConfigMaker().make) {
    config_ = ConfigMaker().make(content);
  }
  if (config_) {
    if (ConfigMaker().start) starts.push_back([panel = config_] { ConfigMaker().start(panel); });
  } else {
    config_ = Placeholder(content, "Menu.config", "configPanel");
  }
#ifdef QF_TACTICS_PANEL
  auto* tactics = new TacticsPanel(content);
  tactics_ = tactics;
  starts.push_back([tactics] { tactics->Start(); });
#else
  tactics_ = Placeholder(content, "Menu.tactics", "tacticsPanel");
#endif
#ifdef QF_EMPLOY_PANEL
  auto* employ = new EmployPanel(content);
  employ_ = employ;
  starts.push_back([employ] { employ->Start(); });
#else
  employ_ = Placeholder(content, "Menu.employee", "employPanel");
#endif
  startPanels_ = [starts] {
    for (const auto& s : starts) s();
  };

  for (QWidget* p : {overall_, config_, tactics_, employ_}) cv->addWidget(p, 1);
  v->addWidget(content, 1);

  menu_ = new Menu(this);
  v->addWidget(menu_);
  menu_->SetPanels(overall_, config_, tactics_, employ_, onStatistic_);
}

MainScreen::~MainScreen() = default;

void MainScreen::Start() {
  header_->Start();
  for (QWidget* w : findChildren<QWidget*>()) {
    const QVariant key = w->property("textKey");
    if (key.isValid() && w->objectName() == QLatin1String("placeholderTitle"))
      ApplyTextPrefab(w, key.toString().toStdString());
  }
  // Panels start hidden, so a panel's first-sight hint waits until its tab is really opened.
  for (QWidget* p : {overall_, config_, tactics_, employ_})
    if (p) p->hide();
  if (startPanels_) startPanels_();
  menu_->Start();

  DataManager* dm = DataManager::instance;
  if (dm && dm->save) {
    employeesSeen_ = dm->save->employees.size();
    upgradeSeen_ = dm->save->company ? dm->save->company->upgradeID : 0;
    dm->RegisterDayEvent("MainScreen", [this] { OnDay(); }, life_);
  }
  KeepMusic("City");
}

void MainScreen::OnDay() {
  DataManager* dm = DataManager::instance;
  if (!dm || !dm->save) return;
  const DayReport& day = dm->save->lastDay;
  // Endings and birthdays close a chapter of the founder's life; events open a new situation.
  if (day.ending != 0 || day.birthday) {
    Cue("FightEnd");
  } else if (day.eventKind != 0) {
    Cue("FightStart");
  }
}

void MainScreen::Update(float) {
  DataManager* dm = DataManager::instance;
  if (!dm || !dm->save) return;
  const SaveData& save = *dm->save;
  const std::size_t employees = save.employees.size();
  const int upgrade = save.company ? save.company->upgradeID : 0;
  // Staff only grows by hiring; an upgrade id appears when an upgrade is started.
  if (employees > employeesSeen_ || (upgrade != 0 && upgrade != upgradeSeen_)) Cue("FightFit");
  employeesSeen_ = employees;
  upgradeSeen_ = upgrade;
}

}  // namespace qf::ui
