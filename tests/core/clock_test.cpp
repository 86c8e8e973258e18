// The frame step: day clock, clock holds, back key, deferred settings write, notifications.
#include "tests/core/fixture.h"

namespace qf::testing {
namespace {

// Drives DataManager::FrameStep with chosen frame times and counts the days it raises. The tests
// read the results from the counter and from the fake store, host and log, so no real time passes.
class ClockTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    NewGame();
    days = 0;
    dm->RegisterDayEvent(
        "Counter", [this] { ++days; }, token);
  }
  // The owner of the day listener: a registration counts as living for as long as its owner does.
  std::shared_ptr<int> token = std::make_shared<int>(0);
  int days = 0;
};

TEST_F(ClockTest, HalfSecondFramesLoseTheRemainder) {
  std::vector<int> dayFrames;
  // A day lasts 1.4 s. Three frames make 1.5 s, or 1.071 days, so the third is the first to pass
  // the mark.
  for (int frame = 1; frame <= 9; ++frame) {
    int before = days;
    dm->FrameStep(0.5f);
    // An open dialog holds the clock, so one left over from this day would keep the following
    // frames from counting.
    CloseAll();
    if (days > before) dayFrames.push_back(frame);
  }
  EXPECT_EQ(dayFrames, (std::vector<int>{3, 6, 9})) << "the 0.071 beyond each day must be dropped";
}

TEST_F(ClockTest, ADayPassesExactlyAtItsLengthNotBefore) {
  // Frames of exactly half a day reach it on the second; frames a little shorter on the third.
  struct Case {
    float dt;
    int dayFrame;
  };
  // Two frames of 0.7 s reach 1.4 s; two of 0.69 s stop at 1.38 s and need a third.
  for (const Case c : {Case{0.7f, 2}, Case{0.69f, 3}}) {
    days = 0;
    dm->turn = 0;
    int frame = 0;
    // The limit of ten frames turns a clock that stands still into a failed check instead of an
    // endless loop.
    while (days == 0 && frame < 10) {
      dm->FrameStep(c.dt);
      CloseAll();
      ++frame;
    }
    EXPECT_EQ(frame, c.dayFrame) << "frames of " << c.dt << " s";
  }
}

TEST_F(ClockTest, DeferredSettingsWriteComesExactlyTwoSecondsLater) {
  const int before = store.configWrites;
  dm->SaveConfig(false);
  // 0.5 has an exact binary form, so the frames add up to 1.5 s and 2 s without rounding and the
  // limit is tested sharply.
  for (int frame = 1; frame <= 3; ++frame) dm->FrameStep(0.5f);
  EXPECT_EQ(store.configWrites, before) << "at 1.5 s";
  dm->FrameStep(0.5f);
  EXPECT_EQ(store.configWrites, before + 1) << "at 2 s";
  dm->FrameStep(0.5f);
  EXPECT_EQ(store.configWrites, before + 1) << "once";
}

TEST_F(ClockTest, LongFrameAdvancesExactlyOneDay) {
  // Ten seconds would cover seven days, but a frame raises one day at most and drops the rest, so
  // a stall does not make the game race ahead.
  dm->FrameStep(10.0f);
  EXPECT_EQ(days, 1);
  EXPECT_EQ(dm->turn, 0.0f);
}

TEST_F(ClockTest, HoldsStopTheClockUntilTheLastIsGivenBack) {
  for (int holds : {2, 1, 0}) {
    CloseAll();
    days = 0;
    dm->turn = 0;
    {
      // The holds live in an inner block, so they are destroyed before the count is checked for
      // zero.
      std::vector<ClockHold> held;
      held.reserve(holds);
      for (int i = 0; i < holds; ++i) held.push_back(dm->HoldClock());
      EXPECT_EQ(dm->pause(), holds);
      dm->FrameStep(1.4f);
      EXPECT_EQ(days, holds == 0 ? 1 : 0) << holds << " holds";
    }
    ASSERT_EQ(sm->Top(), nullptr) << "these days open no dialog, so the count is the holds' own";
    EXPECT_EQ(dm->pause(), 0) << "destroying a hold gives its count back";
  }
  ClockHold a = dm->HoldClock();
  ClockHold b = std::move(a);
  EXPECT_EQ(dm->pause(), 1) << "a moved hold is still one count";
  // Moving back into a hold that was emptied by a move hands over the count without adding or
  // losing one.
  a = std::move(b);
  a.Release();
  a.Release();
  EXPECT_EQ(dm->pause(), 0) << "given back once however often released";
  dm->SetTitleHold(true);
  dm->SetTitleHold(true);
  EXPECT_EQ(dm->pause(), 1) << "the title screen holds one count";
  dm->SetTitleHold(false);
  EXPECT_EQ(dm->pause(), 0);
}

TEST_F(ClockTest, EverySixthDayIsStored) {
  int before = store.saveWrites;
  // Any twelve days in a row contain two multiples of six, so the result does not depend on the
  // day the game starts with.
  for (int i = 0; i < 12; ++i) {
    dm->FrameStep(1.4f);
    CloseAll();
  }
  EXPECT_EQ(store.saveWrites - before, 2);
  EXPECT_FALSE(store.lastIndented) << "the periodic save is compact";
}

TEST_F(ClockTest, FailedSaveDoesNotBlockLaterSaves) {
  // The saving flag has to be cleared on failure too; if it stayed set, the next save would be
  // taken for one still running.
  store.failSaves = true;
  dm->StoreSave();
  EXPECT_FALSE(dm->inSave());
  EXPECT_TRUE(log.HasError("save.data"));
  store.failSaves = false;
  int before = store.saveWrites;
  dm->StoreSave();
  EXPECT_EQ(store.saveWrites, before + 1);
}

TEST_F(ClockTest, YearWrapRaisesMonthEventOnce) {
  int months = 0;
  dm->RegisterMonthEvent(
      "Counter", [&] { ++months; }, token);
  // Two days before the new year: months have 30 days, so the first frame leads to day 30 and the
  // second to day 1 of month 1, year 4.
  save().year = 3;
  save().month = 12;
  save().day = 29;
  dm->FrameStep(1.4f);
  CloseAll();
  EXPECT_EQ(months, 0) << "29 → 30 is no month turn";
  EXPECT_EQ(save().day, 30);
  dm->FrameStep(1.4f);
  CloseAll();
  EXPECT_EQ(months, 1);
  EXPECT_EQ(save().day, 1);
  EXPECT_EQ(save().month, 1);
  EXPECT_EQ(save().year, 4);
}

TEST_F(ClockTest, LoansFallDueOnce) {
  struct Case {
    int commonTurn, heartTurn;
    int expectedRepaid;
  };
  // A loan is repaid on the turn that takes its countdown from 1 to 0. With 1 and 1 both fall due,
  // 500 + 300 = 800; with 2 and 1 just the heart loan's 300 does. Countdowns at 0 or below keep
  // falling and repay nothing.
  for (Case c : {Case{1, -1, 500}, Case{0, -1, 0}, Case{-1, -1, 0}, Case{1, 1, 800}, Case{2, 1, 300}}) {
    save().commonLoanTurn = c.commonTurn;
    save().heartLoanTurn = c.heartTurn;
    save().commonLoan = 500;
    save().heartLoan = 300;
    // No advertisers means no players and no earnings today, so the money moves only by repayments.
    company().monger = 0;
    company().cent = 0;
    company().money = 100000;
    // In the middle of a month, so that no month turn adds its own costs.
    save().day = 5;
    save().NewTurn(ctx());
    CloseAll();
    EXPECT_EQ(company().money, 100000 - c.expectedRepaid) << "countdowns " << c.commonTurn << ", " << c.heartTurn;
    EXPECT_EQ(save().commonLoan, 500) << "amounts stay recorded";
    EXPECT_EQ(save().commonLoanTurn, c.commonTurn - 1);
  }
}

// One press of the back key at `at` seconds, then frames of 1/60 s up to `until`.
struct BackPresses {
  // Must be in ascending order, because the loop below takes the presses one after another.
  std::vector<float> at;
  bool quits;
  int notices;
};

TEST_F(ClockTest, BackKeyQuitsOnASecondPressWithinASecond) {
  const BackPresses cases[] = {
      {{0.0f}, false, 1},        // a single tap shows the notice only
      {{0.0f, 0.5f}, true, 1},   // the second press within a second quits
      {{0.0f, 1.5f}, false, 2},  // too late: the notice again, a new second begins
      {{0.0f, 1.5f, 2.0f}, true, 2},
  };
  for (const auto& c : cases) {
    // A new manager for each row, so notices and a half-finished double press from the row before
    // are gone.
    Build();
    host.quitRequested = false;
    float t = 0;
    std::size_t next = 0;
    // 180 frames of 1/60 s cover three seconds, enough for the latest press at 2 s.
    for (int frame = 0; frame < 180 && !host.quitRequested; ++frame, t += 1.0f / 60) {
      // The key is reported for a single frame per press. The small margin makes up for rounding
      // in the summed time, which could otherwise move a press to the next frame.
      host.backPressed = next < c.at.size() && t + 1e-4f >= c.at[next];
      if (host.backPressed) ++next;
      dm->FrameStep(1.0f / 60);
    }
    EXPECT_EQ(host.quitRequested, c.quits) << c.at.size() << " presses, last at " << c.at.back();
    EXPECT_EQ(int(sm->notices().size()), c.notices);
  }
}

TEST_F(ClockTest, BackKeyWithADialogOpenAnswersItsCancelAndNeverQuits) {
  int cancelled = 0;
  sm->SetConfirm(
      "Question", "", [] {}, [&cancelled] { ++cancelled; });
  host.backPressed = true;
  dm->FrameStep(0.1f);  // too new to answer: the press is swallowed
  EXPECT_EQ(cancelled, 0);
  EXPECT_EQ(sm->Dialogs().size(), 1u);
  host.backPressed = false;
  // With the key released, the dialog grows old enough to accept an answer.
  dm->FrameStep(0.3f);
  host.backPressed = true;
  dm->FrameStep(0.016f);
  EXPECT_EQ(cancelled, 1) << "the back key is the dialog's cancel";
  EXPECT_TRUE(sm->Dialogs().empty());
  dm->FrameStep(0.016f);  // the key is still reported pressed: the first press with no dialog
  EXPECT_FALSE(host.quitRequested);
  EXPECT_EQ(sm->notices().size(), 1u);
}

// A new request restarts the two-second wait instead of adding a second write: asked at 0 and
// again at about 1.5 s, the file is written once, near 3.5 s. Running on to 6 s would reveal a
// second write.
TEST_F(ClockTest, DeferredSettingsWriteHappensOnceAfterTheLastRequest) {
  int before = store.configWrites;
  float t = 0;
  float firstWriteAt = -1;
  dm->SaveConfig(false);
  while (t < 6.0f) {
    dm->FrameStep(0.1f);
    t += 0.1f;
    // The window is one frame wide around 1.5 s, because the summed time does not hit that value
    // exactly.
    if (t > 1.45f && t < 1.55f) dm->SaveConfig(false);
    if (firstWriteAt < 0 && store.configWrites > before) firstWriteAt = t;
    CloseAll();
  }
  EXPECT_EQ(store.configWrites - before, 1);
  EXPECT_NEAR(firstWriteAt, 3.5f, 0.15f);
}

// A name belongs to its first listener while that listener's owner lives: a second registration is
// logged and ignored. Once the owner is gone, the name is free and a new listener takes over
// silently.
TEST_F(ClockTest, DuplicateRegistrationKeepsTheLivingListener) {
  int first = 0, second = 0;
  auto owner1 = std::make_shared<int>(1);
  dm->RegisterDayEvent(
      "Header", [&] { ++first; }, owner1);
  dm->RegisterDayEvent(
      "Header", [&] { ++second; }, owner1);
  EXPECT_TRUE(log.HasError("事件重复注册！"));
  dm->RaiseDayEvent();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);

  // The screen is left: the next panel's registration replaces the old one without a log line.
  owner1.reset();
  log.Clear();
  auto owner2 = std::make_shared<int>(2);
  dm->RegisterDayEvent(
      "Header", [&] { ++second; }, owner2);
  EXPECT_FALSE(log.HasError("事件重复注册！"));
  dm->RaiseDayEvent();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
}

TEST_F(ClockTest, SecondDataManagerRemovesItself) {
  // It shares the fixture's services, but the instance is already taken, so it marks itself
  // removed and leaves the instance as it was.
  DataManager other(Services{&rng, &log, &host, &clock, &analytics, &store, {}}, "", "");
  EXPECT_TRUE(other.removed());
  EXPECT_EQ(DataManager::instance, dm.get());
  other.FrameStep(100);
  EXPECT_EQ(DataManager::instance, dm.get());
}

TEST(LocaleLanguageTest, ChineseLocalesSpeakChineseAndAllOthersEnglish) {
  // The language part is compared as a whole and without regard to case, with "_" or "-" ending
  // it. "zhx" and "zu_ZA" show that a matching beginning is not enough.
  const std::pair<const char*, int> cases[] = {
      {"zh_CN", 2}, {"zh_TW", 2}, {"zh", 2}, {"zh-Hans", 2}, {"ZH_cn", 2}, {"en_US", 1},
      {"de_DE", 1}, {"C", 1},     {"", 1},   {"zu_ZA", 1},   {"zhx", 1},
  };
  for (const auto& [locale, language] : cases) EXPECT_EQ(LanguageForLocale(locale), language) << locale;
}

class FirstStartTest : public CoreTest {};

TEST_F(FirstStartTest, LanguageFollowsTheLocaleOnlyWithoutASettingsFile) {
  struct Case {
    LoadStatus status;
    int stored;
    const char* locale;
    int language;
  };
  // The locale decides just when the settings file is missing. A stored choice wins over it, and
  // an unreadable file gives language 1 even under a Chinese locale.
  const Case cases[] = {
      {LoadStatus::Missing, 0, "zh_CN", 2},  // first start in China
      {LoadStatus::Missing, 0, "en_GB", 1},
      {LoadStatus::Ok, 1, "zh_CN", 1},  // chosen once: kept
      {LoadStatus::Ok, 2, "en_US", 2},
      {LoadStatus::Unreadable, 0, "zh_CN", 1},  // a damaged file brings the factory settings
  };
  for (const Case& c : cases) {
    // The old manager must be gone first; while it holds the instance, a new one would mark itself
    // removed.
    dm.reset();
    store.configLoad = {};
    store.configLoad.status = c.status;
    store.configLoad.config.language = c.stored;
    Services s = ServicesWith(&store);
    s.systemLocale = c.locale;
    dm = std::make_unique<DataManager>(s, "", "");
    EXPECT_EQ(dm->config.language, c.language) << c.locale << " stored " << c.stored;
  }
}

}  // namespace
}  // namespace qf::testing
