// The dialog stack: clock holds, stacking, the empty-input refusal and screen changes.
#include <set>

#include "tests/core/fixture.h"

namespace qf::testing {
namespace {

using DialogsTest = CoreTest;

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
  int seen = -99;
  sm->SetAlert("A", "a", [&] { seen = dm->pause(); });
  sm->CloseAlert(sm->Top()->id);
  EXPECT_EQ(seen, 0);
}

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
  const int input = sm->Top()->id;
  sm->SureInput(input, "");
  sm->SureInput(input, "");
  ASSERT_EQ(sm->Dialogs().size(), 3u);
  EXPECT_EQ(sm->Top()->title, "不能为空");
  EXPECT_EQ(sm->Top()->info, "请务必输入内容。");
  EXPECT_EQ(dm->pause(), 3);
  sm->CloseAlert(sm->Top()->id);
  sm->CloseAlert(sm->Top()->id);
  EXPECT_TRUE(got.empty());
  sm->SureInput(input, "  ");
  EXPECT_EQ(got, "  ") << "blanks are text";
  EXPECT_EQ(dm->pause(), 0);
  EXPECT_TRUE(sm->Dialogs().empty());
}

TEST_F(DialogsTest, ScreenChangeDropsDialogsWithoutCallbacks) {
  dm->SetTitleHold(false);
  bool ran = false;
  sm->SetAlert("A", "a", [&] { ran = true; });
  sm->SetConfirm(
      "B", "b", [&] { ran = true; }, [&] { ran = true; });
  dm->LoadScene("Main");
  EXPECT_TRUE(sm->Dialogs().empty());
  EXPECT_FALSE(ran);
  EXPECT_EQ(dm->pause(), 0) << "dropped dialogs give their holds back";
}

TEST_F(DialogsTest, CallbackThatChangesTheScreenIsSafe) {
  dm->SetTitleHold(false);
  sm->SetAlert("Below", "x");
  sm->SetAlert("Top", "y", [&] { dm->LoadScene("Index"); });
  sm->CloseAlert(sm->Top()->id);
  EXPECT_TRUE(sm->Dialogs().empty());
  EXPECT_EQ(host.scene, "Index");
}

TEST_F(DialogsTest, SecondServiceRemovesItself) {
  SupportManager other;
  EXPECT_TRUE(other.removed());
  EXPECT_EQ(SupportManager::instance, sm.get());
}

TEST_F(DialogsTest, BaseLog) { EXPECT_FLOAT_EQ(SupportManager::GetBaseLog(2, 8), 3.0f); }

TEST_F(DialogsTest, NameGeneration) {
  std::string family = "欧阳";
  auto named = sm->RandomName(ctx(), 1, &family);
  EXPECT_EQ(named["name"].rfind("欧阳", 0), 0u);
  EXPECT_EQ(named["sex"], "1");
  auto bare = sm->RandomName(ctx(), 3, nullptr);
  EXPECT_EQ(bare["sex"], "3");
  EXPECT_LE(bare["name"].size(), 6u) << "a surname alone";
  int men = 0;
  for (int i = 0; i < 2000; ++i) men += sm->RandomName(ctx(), 0, nullptr)["sex"] == "1";
  EXPECT_GT(men, 850);
  EXPECT_LT(men, 1150);
  std::set<std::string> companies;
  for (int i = 0; i < 5000; ++i) companies.insert(sm->RandomCompanyName(ctx()));
  EXPECT_EQ(companies.size(), 182u) << "every stem and ending is reachable";
}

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
  dm->FrameStep(0.02f);
  EXPECT_TRUE(sm->PressSure(id));
  EXPECT_EQ(answers, 1);
  // A dialog opened by that answer starts its own wait.
  sm->SetAlert("A", "");
  EXPECT_FALSE(sm->PressSure(sm->Top()->id));
}

}  // namespace
}  // namespace qf::testing
