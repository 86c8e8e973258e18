// The whole game as the executable builds it, offscreen, on files in a temporary directory: the
// window system's close request, opening again at a new interface size, endings played again,
// the window's place, and start-up files that are not files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "app/game.h"
#include "core/data_manager.h"
#include "core/save_data.h"
#include "core/support_manager.h"
#include "ui/panels/config_panel.h"
#include "persistence/envelope.h"
#include "persistence/file_game_store.h"
#include "persistence/records_json.h"
#include "platform/files.h"
#include "platform/qt/qt_frame_host.h"
#include "tests/persistence/sample_game.h"
#include "ui/header.h"
#include "ui/index_screen.h"
#include "ui/main_screen.h"
#include "ui/menu.h"
#include "ui/panels/panel_widgets.h"

namespace qf::testing {
namespace {

// What the game asked to be opened with when it opened itself again.
struct Reopen {
  QStringList arguments;
  float scale = 0;
};

class GameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    dataDir = dir.path().toStdString();
  }
  void TearDown() override { game.reset(); }

  // The game as main() starts it; `arguments` as the game's own command line would give them.
  void Start(const QStringList& arguments = {}) {
    game.reset();
    GameOptions options;
    options.dataDirectory = Dir();
    options.useKeychain = false;
    options.withSound = false;
    options.resume = arguments.contains(QStringLiteral("--resume"));
    const qsizetype tab = arguments.indexOf(QStringLiteral("--tab"));
    if (tab >= 0 && tab + 1 < arguments.size()) options.resumeTab = arguments[tab + 1].toInt();
    options.reopen = [this](const QStringList& args, float scale) {
      reopened = Reopen{args, scale};
      return true;
    };
    reopened.reset();
    game = std::make_unique<Game>(options);
    game->host().SetQuitHandler([this] { ++quits; });
    game->ShowWindow();
    Frame();
  }

  void Frame(float dt = 1.0f / 60.0f) {
    game->host().Tick(dt);
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Frames until `done`, at most `frames` of them.
  template <class F>
  bool FramesUntil(F done, int frames = 600, float dt = 1.0f / 60.0f) {
    for (int i = 0; i < frames; ++i) {
      if (done()) return true;
      Frame(dt);
    }
    return done();
  }

  const std::string& Dir() const { return dataDir; }
  DataManager& dm() { return game->data(); }
  SupportManager& sm() { return *SupportManager::instance; }
  std::string Scene() { return game->host().ActiveScene(); }
  ui::IndexScreen* Index() { return qobject_cast<ui::IndexScreen*>(game->host().screenRoot()); }
  ui::MainScreen* Main() { return qobject_cast<ui::MainScreen*>(game->host().screenRoot()); }

  // A new game through the title screen's button, named, its welcome closed, on "Main".
  void NewGame(const std::string& name) {
    ASSERT_EQ(Scene(), "Index");
    Index()->OnClickNew();
    ASSERT_NE(sm().Top(), nullptr);
    sm().SureInput(sm().Top()->id, name);
    while (Dialog* d = sm().Top()) sm().CloseAlert(d->id);
    ASSERT_TRUE(FramesUntil([&] { return Scene() == "Main"; }));
    while (Dialog* d = sm().Top()) sm().CloseAlert(d->id);  // the first hints
  }

  // The files as another program would read them now.
  std::unique_ptr<SaveData> SaveOnDisk() {
    StdFiles files(Dir());
    std::string reason;
    auto text = ReadRecordText(files, Dir() + "/save.data", &reason);
    return text ? SaveDataFromJson(*text, &reason) : nullptr;
  }
  std::optional<ConfigData> ConfigOnDisk() { return PeekConfig(StdFiles(Dir())); }
  std::vector<PastLife> LivesOnDisk() {
    StdFiles files(Dir());
    std::string reason;
    auto text = ReadRecordText(files, Dir() + "/lives.data", &reason);
    auto lives = text ? PastLivesFromJson(*text, &reason) : std::nullopt;
    return lives ? *lives : std::vector<PastLife>{};
  }

  // The bankruptcy of the game in play: a day with no money left ends the story.
  void GoBankrupt() {
    if (dm().playerPaused()) dm().Execute(cmd::SetPaused{false});
    dm().save->company->money = -1'000'000;
    ASSERT_TRUE(FramesUntil([&] { return sm().Top() != nullptr; }, 20, 1.5f)) << "no ending";
  }
  // Closes the ending (and a birthday above it) as the player would: back to the title screen.
  void CloseEnding() {
    while (Dialog* d = sm().Top()) sm().CloseAlert(d->id);
    ASSERT_TRUE(FramesUntil([&] { return Scene() == "Index"; }));
  }

  // Ctrl+plus, then the frames until the game has opened itself again.
  bool Resize() {
    game->ChangeUiScale(1);
    return QTest::qWaitFor(
        [&] {
          Frame();
          return reopened.has_value();
        },
        10000);
  }

  QTemporaryDir dir;
  std::string dataDir;  ///< the game's data directory: `dir` unless a test plays elsewhere
  std::unique_ptr<Game> game;
  std::optional<Reopen> reopened;
  int quits = 0;
};

TEST_F(GameTest, TheWindowSystemsCloseRequestWritesTheGameInPlay) {
  Start();
  NewGame("Blue Sky Ads");
  ASSERT_TRUE(FramesUntil([&] { return dm().save->day >= 4; }, 10, 1.5f));
  dm().Execute(cmd::SetPaused{true});
  const int day = dm().save->day;
  ASSERT_NE(SaveOnDisk(), nullptr);
  ASSERT_LT(SaveOnDisk()->day, day) << "the fixture: the file is behind the game before the close";

  // As the window manager's close button does: a close event from the platform to the window.
  QWindow* window = game->window().windowHandle();
  ASSERT_NE(window, nullptr);
  window->setGeometry(QRect(40, 20, 400, 640));
  ASSERT_TRUE(FramesUntil([&] { return game->window().size() == QSize(400, 640); }));
  EXPECT_TRUE(window->close());

  const auto saved = SaveOnDisk();
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->day, day) << "the game in play is written, not left at the last automatic save";
  EXPECT_TRUE(saved->paused);
  const auto config = ConfigOnDisk();
  ASSERT_TRUE(config.has_value());
  EXPECT_EQ(QSize(config->windowWidth, config->windowHeight), QSize(400, 640));

  // Started again: the window where it was, the game where it was, still paused.
  Start();
  EXPECT_EQ(game->window().size(), QSize(400, 640));
  EXPECT_EQ(game->window().frameGeometry().topLeft(), QPoint(config->windowX, config->windowY));
  Index()->OnClickLoad();
  ASSERT_TRUE(FramesUntil([&] { return Scene() == "Main"; }));
  EXPECT_TRUE(dm().playerPaused());
  EXPECT_TRUE(Main()->header()->speedButton(0)->isChecked()) << "the header shows the pause";
  for (int i = 0; i < 5; ++i) Frame(1.5f);
  EXPECT_EQ(dm().save->day, day) << "a game paused when it was closed reopens paused";
}

TEST_F(GameTest, AWindowClosedOverAnEndingLeavesTheLastSaveAsItWas) {
  Start();
  NewGame("Blue Sky Ads");
  ASSERT_TRUE(FramesUntil([&] { return dm().save->day >= 3; }, 10, 1.5f));
  GoBankrupt();
  ASSERT_TRUE(game->window().windowHandle()->close());
  const auto saved = SaveOnDisk();
  ASSERT_NE(saved, nullptr);
  EXPECT_GE(saved->company->money, 0) << "the ended game was written over the last save";
  EXPECT_EQ(LivesOnDisk().size(), 1u);
}

TEST_F(GameTest, AnEndingOnTheDayOfTheAutomaticSaveLeavesTheLastSaveAsItWas) {
  Start();
  NewGame("Blue Sky Ads");
  ASSERT_TRUE(FramesUntil([&] { return dm().save->day >= 3; }, 10, 1.5f));
  dm().StoreSave();
  dm().saveTurn = 5;  // the next day is the automatic save's
  GoBankrupt();
  const auto saved = SaveOnDisk();
  ASSERT_NE(saved, nullptr);
  EXPECT_GE(saved->company->money, 0) << "the ended game was written over the last save";
}

// Resize, To Title, an ending, Continue, and the ending played again: each step as the player
// takes it, the files read after each.
TEST_F(GameTest, OpeningAgainAtANewSizeKeepsTheGameAndEndingsAreRecordedOnce) {
  Start();
  EXPECT_FALSE(Index()->loadButton()->isVisibleTo(Index())) << "no save: nothing to continue";
  NewGame("Blue Sky Ads");
  QTest::mouseClick(Main()->header()->speedButton(0), Qt::LeftButton);
  ASSERT_TRUE(dm().playerPaused());
  Main()->menu()->OnClickMenu(2);

  // An open box waits: its answer would be lost with the process.
  sm().SetAlert("title", "info");
  game->ChangeUiScale(1);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        Frame();
        return game->reopenWaiting() || reopened.has_value();
      },
      10000));
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_FALSE(reopened.has_value()) << "opened again under an open box";
  sm().CloseAlert(sm().Top()->id);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        Frame();
        return reopened.has_value();
      },
      10000));
  EXPECT_GT(reopened->scale, 1.0f) << "one step up";
  EXPECT_EQ(quits, 1);
  const int day = dm().save->day;
  ASSERT_NE(SaveOnDisk(), nullptr);
  EXPECT_TRUE(SaveOnDisk()->paused);

  Start(reopened->arguments);
  ASSERT_EQ(Scene(), "Main");
  EXPECT_TRUE(dm().playerPaused()) << "the clock stays stopped";
  EXPECT_EQ(Main()->menu()->choice(), 2) << "on the tab it was on";
  for (int i = 0; i < 5; ++i) Frame(1.5f);
  EXPECT_EQ(dm().save->day, day);

  // To Title stays on the title screen (today it loaded the save again, every time).
  auto* settings = game->window().findChild<ConfigPanel*>();
  ASSERT_NE(settings, nullptr);
  settings->OnBackIndex();
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_EQ(Scene(), "Index");
  EXPECT_FALSE(Index()->loadInfo()->isVisibleTo(Index())) << "nothing has ended";

  Index()->OnClickLoad();
  ASSERT_TRUE(FramesUntil([&] { return Scene() == "Main"; }));
  GoBankrupt();
  ASSERT_EQ(LivesOnDisk().size(), 1u);
  CloseEnding();
  for (int i = 0; i < 30; ++i) Frame(1.5f);
  EXPECT_EQ(Scene(), "Index") << "the ending does not come back by itself";
  EXPECT_EQ(LivesOnDisk().size(), 1u);
  ASSERT_TRUE(Index()->loadInfo()->isVisibleTo(Index())) << "Continue says what it goes back to";
  EXPECT_NE(Index()->loadInfo()->text().indexOf(QStringLiteral("Blue Sky Ads")), -1);

  // Opened again on the title screen: the title screen, the same ended story.
  ASSERT_TRUE(Resize());
  EXPECT_FALSE(reopened->arguments.contains(QStringLiteral("--resume")));
  Start(reopened->arguments);
  ASSERT_EQ(Scene(), "Index");
  EXPECT_TRUE(Index()->loadInfo()->isVisibleTo(Index()));

  // The same bankruptcy played again from the last save: still one record of that life.
  Index()->OnClickLoad();
  ASSERT_TRUE(FramesUntil([&] { return Scene() == "Main"; }));
  GoBankrupt();
  CloseEnding();
  const std::vector<PastLife> lives = LivesOnDisk();
  ASSERT_EQ(lives.size(), 1u) << "one story, one record";
  EXPECT_EQ(lives[0].company, "Blue Sky Ads");
  EXPECT_FALSE(lives[0].story.empty());

  // Another story is another record.
  Index()->OnClickNew();
  ASSERT_NE(sm().Top(), nullptr);
  sm().SureConfirm(sm().Top()->id);  // replace the saved game
  sm().SureInput(sm().Top()->id, "Red Moon Media");
  while (Dialog* d = sm().Top()) sm().CloseAlert(d->id);
  ASSERT_TRUE(FramesUntil([&] { return Scene() == "Main"; }));
  while (Dialog* d = sm().Top()) sm().CloseAlert(d->id);
  GoBankrupt();
  EXPECT_EQ(LivesOnDisk().size(), 2u);
}

// A special file in place of any file read at start never stalls it: the title screen comes up.
TEST_F(GameTest, AFifoInPlaceOfAStartUpFileNeitherHangsNorCrashes) {
  for (const char* name : {"config.data", "save.data", "lives.data", "analytics.jsonl"}) {
    SCOPED_TRACE(name);
    QTemporaryDir fresh;
    ASSERT_TRUE(fresh.isValid());
    const std::string path = fresh.path().toStdString() + "/" + name;
    if (std::string(name) != "save.data") {  // a game to continue, so that loading it runs too
      StdFiles files(fresh.path().toStdString());
      ASSERT_TRUE(files.WriteAtomic(fresh.path().toStdString() + "/save.data",
                                    EncodeEnvelope(SaveDataToJson(*SampleGame(), JsonLayout::Compact)), nullptr));
    }
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // The interface size is read before the application's services; on a thread, so a hang fails.
    const QByteArray scale = qgetenv("QT_SCALE_FACTOR");
    qunsetenv("QT_SCALE_FACTOR");
    auto preset = std::async(std::launch::async, [&] { PresetUiScale(fresh.path().toStdString()); });
    const bool returned = preset.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!returned) {
      const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);  // lets the stuck reader go
      if (fd >= 0) ::close(fd);
    }
    ASSERT_TRUE(returned) << "the interface-size preset waited on a FIFO";
    EXPECT_TRUE(qgetenv("QT_SCALE_FACTOR").isEmpty());
    if (!scale.isEmpty()) qputenv("QT_SCALE_FACTOR", scale);

    dataDir = fresh.path().toStdString();
    Start();
    EXPECT_EQ(Scene(), "Index");
    Index()->OnClickPastLives();
    while (Dialog* d = sm().Top()) sm().CloseAlert(d->id);
    Index()->OnClickLoad();  // loaded (an event is sent), or a save that is not a file explained
    Frame();
    EXPECT_EQ(Scene(), std::string(name) == "save.data" ? "Index" : "Main");
    game.reset();
  }
}

TEST_F(GameTest, TheInterfaceSizePresetReadsTheStoredSize) {
  ConfigData config;
  config.uiScale = 1.5f;
  StdFiles files(Dir());
  ASSERT_TRUE(files.WriteAtomic(Dir() + "/config.data", EncodeEnvelope(ConfigDataToJson(config, JsonLayout::Compact)),
                                nullptr));
  const QByteArray scale = qgetenv("QT_SCALE_FACTOR");
  qunsetenv("QT_SCALE_FACTOR");
  PresetUiScale(Dir());
  EXPECT_EQ(qgetenv("QT_SCALE_FACTOR"), QByteArray("1.5"));
  if (scale.isEmpty()) qunsetenv("QT_SCALE_FACTOR");
  else qputenv("QT_SCALE_FACTOR", scale);
}

TEST(ReopenArgumentsTest, GoesBackIntoTheGameOnlyFromTheGame) {
  const QStringList base{QStringLiteral("--data-dir"), QStringLiteral("/tmp/x")};
  const QStringList resumed =
      base + QStringList{QStringLiteral("--resume"), QStringLiteral("--tab"), QStringLiteral("2")};
  EXPECT_EQ(ReopenArguments(base, true, 2), resumed);
  EXPECT_EQ(ReopenArguments(resumed, false, 1), base) << "from the title screen, to the title screen";
  EXPECT_EQ(ReopenArguments(resumed, true, 2), resumed) << "opened again twice: the flags once";
}

}  // namespace
}  // namespace qf::testing
