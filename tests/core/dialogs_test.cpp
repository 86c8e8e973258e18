// The dialog stack: clock holds, stacking, the empty-input refusal, screen changes and the game an
// answer belongs to.
#include <functional>
#include <set>
#include <tuple>

#include "tests/core/fixture.h"

namespace qf::testing {
namespace {

using DialogsTest = CoreTest;

// Opens boxes on the SupportManager stack, answers them by id and checks what is left on the stack
// and how many holds dm->pause() counts. Each open dialog adds one hold, and SetTitleHold(false)
// first removes the title's own so that the count is that of the dialogs. Answers run callbacks
// that may open boxes, change the screen or touch the game, so the order of removal, release and
// callback matters. Later tests cover name generation, the short wait before a press counts, and
// answers that arrive after their game was replaced.
TEST_F(DialogsTest, StackedAlertsHoldTheClockUntilBothClose) {
  dm->SetTitleHold(false);
  sm->SetAlert("A", "a");
  sm->SetAlert("B", "b");
  ASSERT_EQ(sm->Dialogs().size(), 2u);
  EXPECT_EQ(sm->Top()->title, "B") << "the later box lies on top";
  EXPECT_EQ(dm->pause(), 2);
  sm->CloseAlert(sm->Top()->id);
  EXPECT_EQ(dm->pause(), 1);
  sm->CloseAlert(sm->Top()->id);
  EXPECT_EQ(dm->pause(), 0);
}

TEST_F(DialogsTest, CountIsGivenBackBeforeTheCallbackRuns) {
  dm->SetTitleHold(false);
  // A value no hold count can take, so a callback that never ran is not mistaken for a count of 0.
  int seen = -99;
  sm->SetAlert("A", "a", [&] { seen = dm->pause(); });
  sm->CloseAlert(sm->Top()->id);
  EXPECT_EQ(seen, 0);
}

// The confirm box leaves the stack and gives its hold back, yet the alert opened by its callback
// stays. One box and one hold remain, not two and not none.
TEST_F(DialogsTest, ConfirmWhoseSureOpensAnAlert) {
  dm->SetTitleHold(false);
  sm->SetConfirm("Q", "?", [&] { sm->SetAlert("Done", "!"); });
  EXPECT_EQ(sm->Top()->sure, "OK");
  EXPECT_EQ(sm->Top()->cancel, "Cancel");
  sm->SureConfirm(sm->Top()->id);
  ASSERT_EQ(sm->Dialogs().size(), 1u);
  EXPECT_EQ(sm->Top()->title, "Done");
  EXPECT_EQ(dm->pause(), 1);
}

TEST_F(DialogsTest, EmptyInputIsRefusedWithAMessageAbove) {
  dm->SetTitleHold(false);
  std::string got;
  sm->SetInputConfirm("Name", "?", [&](const std::string& s) { got = s; }, {});
  // Kept because the refusal messages will cover the input box, and Top() then names a message
  // instead.
  const int input = sm->Top()->id;
  sm->SureInput(input, "");
  sm->SureInput(input, "");
  // The input box stays open under one message for each empty answer, which makes three dialogs
  // and three holds.
  ASSERT_EQ(sm->Dialogs().size(), 3u);
  EXPECT_EQ(sm->Top()->title, "不能为空");
  EXPECT_EQ(sm->Top()->info, "请务必输入内容。");
  EXPECT_EQ(dm->pause(), 3);
  sm->CloseAlert(sm->Top()->id);
  sm->CloseAlert(sm->Top()->id);
  EXPECT_TRUE(got.empty());
  // The same id still works after the refusals, since an empty answer does not use up the dialog.
  sm->SureInput(input, "  ");
  EXPECT_EQ(got, "  ") << "blanks are text";
  EXPECT_EQ(dm->pause(), 0);
  EXPECT_TRUE(sm->Dialogs().empty());
}

TEST_F(DialogsTest, ScreenChangeDropsDialogsWithoutCallbacks) {
  dm->SetTitleHold(false);
  bool ran = false;
  sm->SetAlert("A", "a", [&] { ran = true; });
  // Both answers set the flag, so a screen change that ran either sure or cancel would be noticed.
  sm->SetConfirm(
      "B", "b", [&] { ran = true; }, [&] { ran = true; });
  dm->LoadScene("Main");
  EXPECT_TRUE(sm->Dialogs().empty());
  EXPECT_FALSE(ran);
  EXPECT_EQ(dm->pause(), 0) << "dropped dialogs give their holds back";
}

// The screen changes while CloseAlert is still at work on the upper box, and the change also drops
// the lower one. The stack must come out empty without the close touching an entry that is gone.
TEST_F(DialogsTest, CallbackThatChangesTheScreenIsSafe) {
  dm->SetTitleHold(false);
  sm->SetAlert("Below", "x");
  sm->SetAlert("Top", "y", [&] { dm->LoadScene("Index"); });
  sm->CloseAlert(sm->Top()->id);
  EXPECT_TRUE(sm->Dialogs().empty());
  EXPECT_EQ(host.scene, "Index");
}

// The first service stays the shared instance; a second one only marks itself as removed.
TEST_F(DialogsTest, SecondServiceRemovesItself) {
  SupportManager other;
  EXPECT_TRUE(other.removed());
  EXPECT_EQ(SupportManager::instance, sm.get());
}

// The base comes first: the logarithm of 8 to base 2 is 3.
TEST_F(DialogsTest, BaseLog) { EXPECT_FLOAT_EQ(SupportManager::GetBaseLog(2, 8), 3.0f); }

TEST_F(DialogsTest, NameGeneration) {
  std::string family = "欧阳";
  auto named = sm->RandomName(ctx(), 1, &family);
  // rfind with position 0 finds a match only at the start, so this tests for a prefix.
  EXPECT_EQ(named["name"].rfind("欧阳", 0), 0u);
  EXPECT_EQ(named["sex"], "1");
  auto bare = sm->RandomName(ctx(), 3, nullptr);
  EXPECT_EQ(bare["sex"], "3");
  // Six bytes are two Chinese characters at three bytes each in UTF-8.
  EXPECT_LE(bare["name"].size(), 6u) << "a surname alone";
  int men = 0;
  // Passing 0 leaves the sex to chance. About 1000 of 2000 should be men, and the margin of 150 is
  // over six standard deviations, so an even draw hardly ever fails here.
  for (int i = 0; i < 2000; ++i) men += sm->RandomName(ctx(), 0, nullptr)["sex"] == "1";
  EXPECT_GT(men, 850);
  EXPECT_LT(men, 1150);
  std::set<std::string> companies;
  // 5000 draws give about 27 for each of the 182 names, enough to expect each one at least once if
  // they are equally likely.
  for (int i = 0; i < 5000; ++i) companies.insert(sm->RandomCompanyName(ctx()));
  EXPECT_EQ(companies.size(), 182u) << "every stem and ending is reachable";
}

// PressSure and PressCancel obey the wait and report whether the press counted, whereas
// SureConfirm in the other tests answers at once.
TEST_F(DialogsTest, AJustOpenedDialogIgnoresPressesForItsFirstThreeTenthsOfASecond) {
  int answers = 0;
  sm->SetConfirm(
      "Q", "", [&] { ++answers; }, [&] { ++answers; });
  const int id = sm->Top()->id;
  EXPECT_FALSE(sm->PressSure(id));
  EXPECT_FALSE(sm->PressCancel(id));
  dm->FrameStep(0.29f);
  EXPECT_FALSE(sm->PressSure(id));
  EXPECT_EQ(answers, 0);
  // Brings the time to 0.31 seconds, just past the limit that 0.29 had not reached.
  dm->FrameStep(0.02f);
  EXPECT_TRUE(sm->PressSure(id));
  EXPECT_EQ(answers, 1);
  // A dialog opened by that answer starts its own wait.
  sm->SetAlert("A", "");
  EXPECT_FALSE(sm->PressSure(sm->Top()->id));
}

// An answer belongs to the game its dialog was opened for. Answered in time, it changes that game;
// answered after a new game has replaced it, it changes nothing (and still gives its hold back).
TEST_F(DialogsTest, AnAnswerToAReplacedGameDoesNothing) {
  // Set only by the plea case. The shared pointer keeps the employee readable after the game that
  // held them is replaced.
  std::shared_ptr<Employee> pleading;
  struct Case {
    const char* dialog;
    std::function<void()> open;  // opens the dialog for the game in play
    std::function<void(int id)> answer;
  };
  const auto close = [&](int id) { sm->CloseAlert(id); };
  const Case cases[] = {
      {"the dismissal plea's stay",
       [&] {
         pleading = Hire(Section::SELL, 10, 4000);
         // Queued before Dismiss, whose plea must open for the case to have a dialog to answer.
         rng.PushInt(150);
         pleading->Dismiss(ctx(), true);
       },
       [&](int id) { sm->SureConfirm(id); }},
      {"an event box",
       [&] {
         rng.PushInts({1, 20});  // the reputation event, +20
         save().RandomCompanyEvent(ctx());
       },
       close},
      {"the first fair's gift", [&] { save().ShowFirstFairTip(ctx()); }, close},
      {"the new game's name", [&] { dm->InitSave(); }, [&](int id) { sm->SureInput(id, "Old"); }},
  };
  // What an answer could have changed in the game in play.
  const auto state = [&] {
    // company() and save() are looked up at each call, so after a replacement this reads the new
    // game, not the old one.
    return std::make_tuple(company().name, company().money, company().honor, save().news.lines().size(),
                           save().employees.size(), store.saveWrites);
  };
  // Each dialog is answered twice, each time in a newly built game: once in time and once after
  // InitSave has put another game in its place.
  for (const Case& c : cases) {
    for (const bool replaced : {false, true}) {
      SCOPED_TRACE(std::string(c.dialog) + (replaced ? ", answered after a new game" : ", answered in time"));
      Build();
      NewGame();
      c.open();
      ASSERT_NE(sm->Top(), nullptr);
      // Taken before InitSave, whose naming box would otherwise be the one on top.
      const int id = sm->Top()->id;
      if (replaced) dm->InitSave();  // its naming box stays open above
      const auto before = state();
      const int holds = dm->pause();
      const std::size_t open = sm->Dialogs().size();
      c.answer(id);
      EXPECT_EQ(sm->Find(id), nullptr);
      // One line for both runs: the state must be unchanged when the game was replaced and must
      // have changed when it was not, which proves the answer does something at all.
      EXPECT_EQ(state() == before, replaced);
      // Not checked for an answer in time, since that one may open a further box.
      if (replaced) {
        EXPECT_EQ(sm->Dialogs().size(), open - 1) << "nothing opens";
        EXPECT_EQ(dm->pause(), holds - 1) << "its hold is given back";
      }
      if (pleading) {
        // In time the plea is granted and the employee works on; after the replacement the old
        // employee stays dismissed.
        EXPECT_EQ(pleading->status == Employee::Status::WORKING, !replaced);
        // Emptied so that the following cases, which set no employee, skip this check.
        pleading.reset();
      }
    }
  }
}

// The context an answer is handed is built when it is answered: the game in play and the texts of
// the language chosen meanwhile.
TEST_F(DialogsTest, AGameAnswerIsHandedAFreshContext) {
  NewGame();
  const SaveData* game = nullptr;
  const I18* texts = nullptr;
  DataManager* owner = nullptr;
  sm->SetAlertForGame("A", "a", [&](const DayContext& now) {
    game = &now.game;
    texts = &now.texts;
    owner = now.owner;
  });
  dm->config.language = 2;
  // Setting the language alone does not rebuild the texts. Doing both while the box is open makes
  // a context stored at opening time point to the old texts.
  dm->InitI18();
  sm->CloseAlert(sm->Top()->id);
  // The pointers started as null, so these comparisons also fail if the callback never ran.
  EXPECT_EQ(game, dm->save.get());
  EXPECT_EQ(texts, dm->i18.get());
  EXPECT_EQ(owner, dm.get());
}

}  // namespace
}  // namespace qf::testing
