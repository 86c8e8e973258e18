// Screenshot mode: plays through the title screen, a new game and the main screen, grabbing each step.
#include "app/screenshots.h"

#include <QApplication>
#include <QDir>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <cstdio>
#include <functional>
#include <memory>

#include "app/game.h"
#include "core/data_manager.h"
#include "core/support_manager.h"
#include "ui/panels/config_panel.h"
#include "platform/log.h"
#include "platform/qt/qt_frame_host.h"
#include "ui/dialog_layer.h"
#include "ui/index_screen.h"
#include "ui/main_screen.h"
#include "ui/menu.h"
#include "ui/panels/employ_panel.h"
#include "ui/panels/overall_panel.h"
#include "ui/panels/finance_panel.h"
#include "ui/panels/overall_panel.h"
#include "ui/ui_context.h"
#include "ui/window_frame.h"

namespace qf {

namespace {

// Drives a live game by hand, without its event loop, and saves the window as PNG files on the
// way. Run makes the whole tour once for each language: Language loads the title screen, Frames
// moves the game on until what was just asked for is built and laid out, and Shot writes the
// picture. Each step starts from the state the one before it left, so the order of the steps
// matters. Failures gather in ok_, which does not return to true once it is false.
class Shooter {
 public:
  Shooter(Game& game, QString dir) : game_(game), dir_(std::move(dir)) {}

  // The time step is fixed, so a run does not depend on the machine's speed: Frames(120) hands the
  // host two seconds, however long they really take.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      game_.host().Tick(1.0f / 60.0f);
      QApplication::processEvents();  // layouts, deferred deletes, polish
    }
  }

  bool Shot(const QString& name) {
    QApplication::processEvents();
    // The title, for example, becomes title-en.png in the first round and title-zh.png in the
    // second, so the rounds do not overwrite each other.
    const QString path = dir_ + QLatin1Char('/') + name + QLatin1Char('-') + suffix_ + QStringLiteral(".png");
    const bool ok = game_.window().grab().save(path, "PNG");
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    // One failed picture fails the whole run, but the tour goes on and the other pictures are
    // still tried.
    ok_ = ok_ && ok;
    return ok;
  }

  // Looked up afresh on every call, because a press can replace the box. The result is null when
  // there is no canvas or no layer, so callers test it first.
  ui::DialogSheet* Top() {
    QWidget* canvas = ui::DialogCanvas();
    if (!canvas) return nullptr;
    auto* layer = canvas->findChild<ui::DialogLayer*>();
    return layer ? layer->TopSheet() : nullptr;
  }

  // A tap on the top box's main button, once the box has been up long enough to take one.
  void PressTop() {
    SupportManager::instance->Advance(SupportManager::kAnswerDelay);
    if (ui::DialogSheet* top = Top()) top->PressSure();
    Frames(1);
  }
  // Waits like PressTop but declines: for questions whose acceptance would act on the game.
  void CancelTop() {
    SupportManager::instance->Advance(SupportManager::kAnswerDelay);
    if (ui::DialogSheet* top = Top()) top->PressCancel();
    Frames(1);
  }

  // Closing one box may bring up the next, so this repeats until none is left. The limit of 20
  // presses keeps an endless chain of boxes from hanging the run; after that it returns even with
  // a box still open.
  void CloseAll() {
    for (int guard = 0; guard < 20 && SupportManager::instance->Top(); ++guard) PressTop();
  }

  void Language(int language, const QString& suffix) {
    suffix_ = suffix;
    DataManager& dm = game_.data();
    dm.config.language = language;
    // The texts follow the language just set, and must be in place before the title screen is
    // built with them. LoadScene only asks for the screen; the frames after it build it.
    dm.InitI18();
    dm.LoadScene("Index");
    Frames(2);
  }

  void Run() {
    for (auto [language, suffix] : {std::pair{1, "en"}, std::pair{2, "zh"}}) {
      Language(language, QString::fromLatin1(suffix));
      // Everything below needs the title screen, so the run ends as failed when another screen is
      // up.
      auto* index = qobject_cast<ui::IndexScreen*>(game_.host().screenRoot());
      if (!index) {
        ok_ = false;
        return;
      }
      Shot(QStringLiteral("title"));
      {
        const QSize usual = game_.window().size();
        game_.window().resize(ui::kMinWindowWidth, ui::kMinWindowHeight);
        Frames(2);
        Shot(QStringLiteral("phone-title"));
        game_.window().resize(usual);
        Frames(2);
      }
      index->OnClickLanguage();
      Frames(1);
      Shot(QStringLiteral("language"));
      index->languagePanel()->hide();
      index->OnClickPrivacyPolicy();
      Frames(1);
      Shot(QStringLiteral("privacy"));
      CloseAll();

      index->OnClickNew();
      Frames(1);
      // A box without an input field is the question about replacing a stored game. Accepting it
      // leads to the naming box, which is why Top is asked again on the next line.
      if (ui::DialogSheet* ask = Top(); ask && !ask->input()) PressTop();  // a game from an earlier round
      if (ui::DialogSheet* naming = Top(); naming && naming->input()) {
        // Typed the way an input method delivers Chinese: one committed string.
        naming->input()->setFocus();
        QInputMethodEvent typed;
        typed.setCommitString(QStringLiteral("青枫互动"));
        QApplication::sendEvent(naming->input(), &typed);
      }
      Frames(1);
      Shot(QStringLiteral("naming"));
      PressTop();  // the name is taken; the welcome box opens
      Shot(QStringLiteral("welcome"));
      PressTop();  // "Main" is built at the next frame and opens the first hint
      Frames(2);
      Shot(QStringLiteral("main-hint"));
      CloseAll();

      auto* main = qobject_cast<ui::MainScreen*>(game_.host().screenRoot());
      if (!main) {
        ok_ = false;
        return;
      }
      const std::pair<int, const char*> tabs[] = {
          {1, "main-overview"}, {3, "main-tactics"}, {4, "main-employees"}, {2, "main-settings"}};
      for (auto [tab, name] : tabs) {
        main->menu()->OnClickMenu(tab);
        Frames(2);
        CloseAll();  // a panel may open its own first hint when first shown
        Shot(QString::fromLatin1(name));
      }
      // The overview at the smallest window and in a wide one (the screens keep their column).
      main->menu()->OnClickMenu(1);
      Frames(1);
      const QSize usual = game_.window().size();
      for (auto [size, name] : {std::pair{QSize(ui::kMinWindowWidth, ui::kMinWindowHeight), "main-smallest"},
                                std::pair{QSize(1000, 720), "main-wide"}}) {
        game_.window().resize(size);
        Frames(2);
        Shot(QString::fromLatin1(name));
      }
      game_.window().resize(usual);
      Frames(2);
      // The people PhoneShots adds stay in the save, so the later steps of this round run with
      // them as well.
      PhoneShots(*main);
      // The settings of a signed-in player (no request is sent: the account is only drawn) and
      // the pause overlay above them.
      ConfigData& config = game_.data().config;
      // A copy, while config refers to the live settings: the edits below leave guest as it was,
      // and the four fields are put back from it.
      const ConfigData guest = config;
      config.userID = 1024;
      config.username = language == 1 ? "Player One" : "玩家一号";
      config.point = 120;
      config.adLimit = 2;
      // Loaded again so that the screen is built with the account fields set above. The old main
      // pointer is not used past this point; it is fetched anew and checked.
      game_.data().LoadScene("Main");
      Frames(2);
      CloseAll();
      main = qobject_cast<ui::MainScreen*>(game_.host().screenRoot());
      if (!main) {
        ok_ = false;
        return;
      }
      main->menu()->OnClickMenu(2);
      Frames(2);
      Shot(QStringLiteral("main-account"));
      if (auto* panel = qobject_cast<ConfigPanel*>(main->configPanel())) {
        panel->pauseButton()->click();
        Frames(1);
        Shot(QStringLiteral("pause"));
        if (QWidget* overlay = panel->blackPanel()) {
          QKeyEvent resume(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
          // Sent straight to the overlay, so it does not matter which widget has the keyboard
          // focus.
          QApplication::sendEvent(overlay, &resume);
        }
        Frames(1);
      }
      // Restored field by field, so that other settings changed in the meantime are kept.
      config.userID = guest.userID;
      config.username = guest.username;
      config.point = guest.point;
      config.adLimit = guest.adLimit;
      main->menu()->OnClickMenu(1);
      Frames(1);

      // The finances view after a few months of play, staff hired as they come.
      {
        DataManager& d = game_.data();
        for (int day = 0; day < 75; ++day) {
          while (!d.save->applicant.empty()) d.save->applicant.front()->Employ(d.Context());
          // The turn is run directly on the save instead of waiting for ticks to bring the next
          // day. Boxes it opens are closed before the following turn, so they do not pile up over
          // the 75 days.
          d.save->NewTurn(d.Context());
          CloseAll();
        }
        // Raised by hand, once after all the turns, for the views that follow the day.
        d.RaiseDayEvent();
        Frames(1);
        if (auto* overall = qobject_cast<OverallPanel*>(main->overallPanel())) {
          overall->OnClickFinances();
          Frames(2);
          Shot(QStringLiteral("finances"));
          if (auto* view = game_.window().findChild<FinancePanel*>()) view->OnClickClose();
          Frames(1);
        }
      }

      const I18& t = *game_.data().i18;
      SupportManager::instance->SetAlert(t.GetText("Event.CompanyEventTitle4"), t.GetText("Event.CompanyEventInfo4"));
      Frames(1);
      Shot(QStringLiteral("alert"));
      CloseAll();
      SupportManager::instance->SetConfirm(t.GetText("adShowTitle"), t.GetText("adShowTip"), {});
      Frames(1);
      Shot(QStringLiteral("confirm"));
      CancelTop();

      SupportManager::instance->ShowNotice(t.GetText("Main.quitAgain"), DataManager::QUIT_NOTICE_SECONDS);
      Frames(1);
      Shot(QStringLiteral("notice-quit"));
      Frames(120);
      // The download question, as a cloud copy of another game would show it.
      SaveData cloud;
      cloud.company = std::make_unique<Company>(t.GetText("Cloud.remote"), 98765);
      cloud.year = 3;
      cloud.month = 11;
      cloud.day = 20;
      cloud.age = 24;
      // The cloud copy is a local value used only for this comparison; the game in play stays the
      // current one, and the box is cancelled after its picture.
      SupportManager::instance->SetCompare(t.GetText("Cloud.compareTitle"), t.GetText("Cloud.compareInfo"),
                                           {t.GetText("Cloud.local"), t.GetText("Cloud.remote")},
                                           DownloadComparison(t, game_.data().save.get(), cloud),
                                           t.GetText("Cloud.keep"), t.GetText("Cloud.take"), {});
      Frames(1);
      Shot(QStringLiteral("download-question"));
      CancelTop();
      // Back on the title screen, New Game first asks about the game just written.
      game_.data().StoreSave();
      game_.data().LoadScene("Index");
      Frames(2);
      if (auto* again = qobject_cast<ui::IndexScreen*>(game_.host().screenRoot())) {
        again->OnClickNew();
        Frames(1);
        Shot(QStringLiteral("replace-question"));
        CancelTop();
      }
    }
  }

  bool ok() const { return ok_; }

  // Every screen of the game on a phone's 360×640, with a staff of fourteen and a few applicants.
  void PhoneShots(ui::MainScreen& main) {
    DataManager& dm = game_.data();
    const QSize usual = game_.window().size();
    game_.window().resize(ui::kMinWindowWidth, ui::kMinWindowHeight);
    for (int i = 0; i < 18; ++i) {
      auto person = std::make_shared<Employee>();
      person->ResetData(dm.Context(), 0, 0, Section::SELL);
      // Numbers 0 to 13 become the fourteen staff, 14 to 17 the four applicants.
      if (i < 14) {
        person->status = Employee::Status::WORKING;
        // These people join without going through Employ, so the status and its text key are set
        // together here.
        person->statusText = "Employee.Status.Working";
        dm.save->employees.push_back(person);
      } else {
        dm.save->applicant.push_back(person);
      }
    }
    // The lists were filled directly, so the views have to be told.
    dm.RaiseRefreshEvent("employee");
    // Both casts are unchecked: main must be the screen now up, with these two panels in place.
    auto* overall = static_cast<OverallPanel*>(main.overallPanel());
    auto* employ = static_cast<EmployPanel*>(main.employPanel());
    // The entries run in this order and build on each other: the applicants' view is reached from
    // the staff tab opened just before it.
    const std::pair<const char*, std::function<void()>> views[] = {
        {"phone-overview", [&] { main.menu()->OnClickMenu(1); }},
        {"phone-upgrades", [&] { overall->OnClickUpgrade(); }},
        {"phone-ranking", [&] { overall->OnClickTopPanel(); }},
        {"phone-tactics", [&] { main.menu()->OnClickMenu(3); }},
        {"phone-staff", [&] { main.menu()->OnClickMenu(4); }},
        {"phone-applicants", [&] { employ->ChangeType(); }},
        {"phone-settings", [&] { main.menu()->OnClickMenu(2); }},
    };
    for (const auto& [name, show] : views) {
      show();
      Frames(2);
      CloseAll();
      Shot(QString::fromLatin1(name));
    }
    main.menu()->OnClickMenu(4);
    Frames(1);
    // Tested first because front() on an empty list is undefined; without a row this picture is
    // left out.
    if (!employ->ShownRows().empty()) {
      employ->ShownRows().front()->OnClickOne();
      Frames(1);
      Shot(QStringLiteral("phone-applicant"));
      // findChildren returns its own list, so a dialog that closes does not disturb the loop.
      for (auto* d : game_.window().findChildren<EmployeeConfirm*>()) d->CancelConfirm();
      Frames(1);
    }
    employ->ChangeType();
    employ->OpenRecruitmentFair();
    Frames(1);
    Shot(QStringLiteral("phone-fair"));
    for (auto* d : game_.window().findChildren<RecruitmentFairPanel*>()) d->CancelConfirm();
    main.menu()->OnClickMenu(1);
    overall->OnClickTopPanel();
    overall->OnClickStatistic();
    Frames(1);
    overall->OnClickNews();
    Frames(1);
    Shot(QStringLiteral("phone-news"));
    CloseAll();
    // Back to the size found on entry, as Run goes on with the same window.
    game_.window().resize(usual);
    Frames(2);
  }

 private:
  // Not owned; the game must outlive the shooter.
  Game& game_;
  QString dir_;
  QString suffix_;
  bool ok_ = true;
};

}  // namespace

bool TakeScreenshots(Game& game, const std::string& dir) {
  const QString out = QString::fromStdString(dir);
  // mkpath also creates missing parent folders and succeeds when the folder exists, so a repeated
  // run replaces pictures of the same name.
  if (!QDir().mkpath(out)) {
    game.log().Error("无法创建截图目录：" + dir);
    return false;
  }
  // Shown without starting the host's loop: the shooter's own ticks move the game on.
  game.window().show();
  Shooter shooter(game, out);
  shooter.Run();
  return shooter.ok();
}

}  // namespace qf
