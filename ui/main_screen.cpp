// The main screen: its layout, the start order of its parts and the sound cues of play.
#include "ui/main_screen.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "audio/sound_manager.h"
#include "core/data_manager.h"
#include "ui/header.h"
#include "ui/menu.h"
#include "ui/panels/config_panel.h"
#include "ui/panels/employ_panel.h"
#include "ui/panels/overall_panel.h"
#include "ui/panels/panel_common.h"
#include "ui/panels/panel_widgets.h"
#include "ui/panels/tactics_panel.h"
#include "ui/theme.h"
#include "ui/ui_context.h"

namespace qf::ui {

namespace {
// Builds the main screen and keeps its dots and sound cues in step with the game. The constructor
// only creates and connects widgets; Start then runs the header, the panels and the menu in that
// order, registers a day callback and marks what the game already holds as seen. After that the
// day callback picks a cue from the day's report, while the frame update compares the game with
// remembered values to find hires, started upgrades, new applicants and unread news. Badge and cue
// code returns early while there is no save.
void Cue(const char* scene) {
  if (SoundManager::instance) SoundManager::instance->PlaySoundByScene(scene);
}
}  // namespace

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
  // The members keep the panels as plain QWidget pointers, so each panel's Start is wrapped here
  // while its real type is still known.
  std::vector<std::function<void()>> starts;

  auto* overall = new OverallPanel(content);
  overall_ = overall;
  starts.push_back([overall] { overall->Start(); });
  onStatistic_ = [overall] { overall->OnClickStatistic(); };
  auto* config = new ConfigPanel(content);
  config_ = config;
  starts.push_back([config] { config->Start(); });
  auto* tactics = new TacticsPanel(content);
  tactics_ = tactics;
  starts.push_back([tactics] { tactics->Start(); });
  auto* employ = new EmployPanel(content);
  employ_ = employ;
  starts.push_back([employ] { employ->Start(); });
  startPanels_ = [starts] {
    for (const auto& s : starts) s();
  };

  // All four panels share one layout with equal stretch. A hidden widget takes no room in a
  // layout, so the single panel the menu shows fills the whole area.
  for (QWidget* p : {overall_, config_, tactics_, employ_}) cv->addWidget(p, 1);
  v->addWidget(content, 1);

  menu_ = new Menu(this);
  v->addWidget(menu_);
  // The order is the menu's index order 1 to 4, not the left-to-right order of the tabs.
  menu_->SetPanels(overall_, config_, tactics_, employ_, onStatistic_);
  connect(overall->newsButton(), &QAbstractButton::clicked, this, [this] {
    const DataManager* dm = DataManager::instance;
    if (!dm || !dm->save) return;
    const auto& lines = dm->save->news.lines();
    // Count and last line are kept together, because DrawBadges compares both to decide whether
    // something is unread.
    newsSeenCount_ = lines.size();
    newsSeenLast_ = lines.empty() ? NewsLine{} : lines.back();
    DrawBadges();
  });
}

MainScreen::~MainScreen() = default;

void MainScreen::Start() {
  header_->Start();
  // Panels start hidden, so a panel's first-sight hint waits until its tab is really opened.
  for (QWidget* p : {overall_, config_, tactics_, employ_})
    if (p) p->hide();
  if (startPanels_) startPanels_();
  menu_->Start();

  DataManager* dm = DataManager::instance;
  if (dm && dm->save) {
    employeesSeen_ = dm->save->employees.size();
    // Starting from the loaded values keeps the first Update from playing a cue for staff and an
    // upgrade that were there before the screen opened.
    upgradeSeen_ = dm->save->company ? dm->save->company->upgradeID : 0;
    dm->RegisterDayEvent(
        "MainScreen", [this] { OnDay(); }, life_);
    SeeEverything();
  }
  KeepMusic("City");
}

void MainScreen::SeeEverything() {
  const DataManager* dm = DataManager::instance;
  if (!dm || !dm->save) return;
  // Update compares this address with the current save, so storing it here makes the switch to
  // another game count once.
  badgesGame_ = dm->save.get();
  applicantsSeen_.clear();
  for (const auto& a : dm->save->applicant)
    if (a) applicantsSeen_.insert(a);
  const auto& lines = dm->save->news.lines();
  newsSeenCount_ = lines.size();
  newsSeenLast_ = lines.empty() ? NewsLine{} : lines.back();
  DrawBadges();
}

void MainScreen::DrawBadges() {
  const DataManager* dm = DataManager::instance;
  if (!dm || !dm->save) return;
  const SaveData& save = *dm->save;
  auto* employ = static_cast<EmployPanel*>(employ_);
  // Looking at the applicants' list sees everyone on it, also those who arrive while it is shown.
  const bool looking = employ->isVisible() && employ->showType() == 2;
  bool fresh = false;
  for (const auto& a : save.applicant) {
    if (!a) continue;
    // The set holds weak pointers, so having seen an applicant does not keep that applicant alive.
    if (looking) applicantsSeen_.insert(a);
    else if (!fresh && applicantsSeen_.find(a) == applicantsSeen_.end()) fresh = true;
  }
  const auto& lines = save.news.lines();
  // The count alone would miss a change that drops one line as another is added: the size stays
  // equal, but the last line's key, arguments or date differ.
  const bool unread =
      !lines.empty() && (lines.size() != newsSeenCount_ || lines.back().key != newsSeenLast_.key ||
                         lines.back().args != newsSeenLast_.args || lines.back().day != newsSeenLast_.day ||
                         lines.back().month != newsSeenLast_.month || lines.back().year != newsSeenLast_.year);
  // This runs each frame, so the badges are touched only when a state flips. badgesDrawn_ forces
  // the first pass, when both flags are still false and nothing would seem changed.
  if (fresh != newApplicants_ || unread != unreadNews_ || !badgesDrawn_) {
    newApplicants_ = fresh;
    unreadNews_ = unread;
    badgesDrawn_ = true;
    panels::SetBadge(menu_->button(4), fresh, panels::Text("Menu.newApplicants"));
    panels::SetBadge(employ->wantButton(), fresh && employ->showType() == 1, panels::Text("Menu.newApplicants"));
    panels::SetBadge(static_cast<OverallPanel*>(overall_)->newsButton(), unread, panels::Text("News.unread"));
  }
}

void MainScreen::OnDay() {
  DataManager* dm = DataManager::instance;
  if (!dm || !dm->save) return;
  // Applicants gone for good need no place in the seen set.
  std::erase_if(applicantsSeen_, [](const std::weak_ptr<Employee>& w) { return w.expired(); });
  // One cue at most is played for a day: a birthday that falls on a day with an event plays only
  // the first of the two sounds.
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
  if (badgesGame_ != &save) SeeEverything();  // another game was loaded into this screen
  DrawBadges();
  const std::size_t employees = save.employees.size();
  const int upgrade = save.company ? save.company->upgradeID : 0;
  // Staff only grows by hiring; an upgrade id appears when an upgrade is started.
  if (employees > employeesSeen_ || (upgrade != 0 && upgrade != upgradeSeen_)) Cue("FightFit");
  // Both marks follow the values down as well as up. After 10 staff fall to 9, the next hire back
  // to 10 is heard, and an upgrade id that returns to 0 can sound again later.
  employeesSeen_ = employees;
  upgradeSeen_ = upgrade;
}

}  // namespace qf::ui
