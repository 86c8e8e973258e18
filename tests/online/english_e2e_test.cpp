// The settings page in English against the real server shows no Chinese writing: signed out and in,
// the server's refusals, the guide, the shop, the cloud save, the account forms and a rewarded ad.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "platform/qt/ad_player.h"
#include "tests/online/game_fixture.h"
#include "tests/support/english_check.h"

namespace qf::testing {
namespace {

class EnglishSettingsTest : public OnlineGameTest {
 protected:
  void SetUp() override {
    OnlineGameTest::SetUp();
    ASSERT_TRUE(MainServer().running()) << MainServer().failure();
    Build(MainServer().baseUrl());
  }
  void Look(const std::string& where) {
    QApplication::processEvents();
    ExpectNoChinese(window, sm.get(), where);
  }
  // Looks at every open box, then answers it with its cancel or close.
  void LookAndCloseAll(const std::string& where) {
    for (int guard = 0; Top() && guard < 20; ++guard) {
      Look(where);
      CloseTop();
    }
    Look(where);
  }
};

TEST_F(EnglishSettingsTest, TheSettingsPageAndItsAnswersShowNoChinese) {
  ASSERT_EQ(dm->config.language, 1);
  NewGame();
  Look("signed out");
  panel->OnClickLogin();
  LookAndCloseAll("login without details");
  panel->email()->setText(QString::fromStdString(FreshEmail()));
  panel->password()->setText(QStringLiteral("not-an-account-1"));
  panel->OnClickLogin();
  ASSERT_TRUE(WaitIdle());
  LookAndCloseAll("a login the server refuses");

  SignUp();  // the server names the account in Chinese; the page reads it in English
  LookAndCloseAll("signed in");
  panel->OnClickTutorial();
  LookAndCloseAll("how to play");
  panel->OnClickBuy(1);
  ASSERT_TRUE(WaitIdle());
  LookAndCloseAll("a purchase the server refuses");
  panel->OnClickUploadSave();
  ASSERT_TRUE(WaitIdle());
  LookAndCloseAll("the upload");
  panel->OnClickDownloadSave();
  ASSERT_TRUE(WaitIdle());
  LookAndCloseAll("the cloud copy side by side");

  QTest::mouseClick(panel->changePasswordButton(), Qt::LeftButton);
  Look("the password form");
  panel->currentPassword()->setText(QStringLiteral("not-the-password"));
  panel->newPassword()->setText(QStringLiteral("oolong-tea-77"));
  panel->newPasswordAgain()->setText(QStringLiteral("oolong-tea-77"));
  QTest::mouseClick(panel->accountFormConfirm(), Qt::LeftButton);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(TopInfo(), "Wrong password.");
  LookAndCloseAll("a wrong current password");
  QTest::mouseClick(panel->deleteAccountButton(), Qt::LeftButton);
  Look("the deletion form");

  // A rewarded ad from the server's own network: its copy in English.
  dm->config.notice = clock.now;
  Revisit();
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel->adObject().rewardAd() != nullptr; }, 10000));
  panel->OnGetADPoint();
  Look("the ad's explanation");
  sm->SureConfirm(Top()->id);
  auto* player = window->findChild<ads::AdPlayer*>();
  ASSERT_NE(player, nullptr);
  Look("the ad");
  EXPECT_FALSE(player->accessibleDescription().isEmpty()) << "the ad's copy is told to screen readers";
}

}  // namespace
}  // namespace qf::testing
