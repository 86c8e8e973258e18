// Screening finished requests: the success path, each status branch with its dialog, the sign-out.
#include <gtest/gtest.h>

#include "online/online.h"
#include "tests/online/core_fixture.h"

namespace qf {
namespace {

// Feeds hand-built request results to UseHttpMiddleware and checks the yes or no it returns, the
// dialog it opens, the log lines it writes and what it does to the signed-in account. Results are
// made in place or by Failed, so no request is sent. The account and settings timer sit in dm, the
// dialogs in sm and the lines in log, all shared by the steps of one test. Loops must therefore
// close their dialog and clear the log before the next result is screened.
class MiddlewareTest : public testing::OnlineCoreTest {
 protected:
  // Gives all four account fields non-empty values, so a sign-out shows in each of them. They are
  // written directly, which starts no deferred settings save.
  void SignIn() {
    dm->config.userToken = "a1b2c3";
    dm->config.username = "佚名";
    dm->config.point = 40;
    dm->config.userID = 12;
  }
  // Leaves status at its default: the cases built here are told apart by outcome, error text and
  // body alone.
  static HttpResult Failed(HttpOutcome o, std::string e, std::string b = "") {
    HttpResult r;
    r.done = true;
    r.outcome = o;
    r.error = std::move(e);
    r.body = std::move(b);
    return r;
  }
};

TEST_F(MiddlewareTest, SuccessPassesWithoutDialogs) {
  SignIn();
  HttpResult ok;
  ok.done = true;
  ok.outcome = HttpOutcome::Success;
  ok.status = 201;  // a 201 reply is a success for the client: only failed requests are screened
  ok.body = R"({"api_token":"zzz"})";
  Online online(*dm);
  EXPECT_TRUE(online.UseHttpMiddleware(ok));
  EXPECT_EQ(Top(), nullptr);
  EXPECT_EQ(dm->config.userID, 12);
  // Zero means no settings save is waiting, so a successful reply did not touch the account
  // settings.
  EXPECT_EQ(dm->configSavingTime(), 0.0f);
  // The reply body is logged with its token masked; the next check makes sure the raw value is
  // nowhere in the log.
  EXPECT_TRUE(log.HasDebug(R"({"api_token":"***"})"));
  EXPECT_FALSE(log.Contains("zzz"));
}

TEST_F(MiddlewareTest, UnfinishedRequestIsNotUsable) {
  Online online(*dm);
  // A default-built result never had done set; it is refused with the general failure dialog.
  EXPECT_FALSE(online.UseHttpMiddleware(HttpResult{}));
  ASSERT_NE(Top(), nullptr);
  EXPECT_EQ(Top()->title, "Booooooom!");
}

TEST_F(MiddlewareTest, EachFailureEndsInItsDialog) {
  struct Case {
    HttpOutcome outcome;
    std::string error;
    std::string body;
    std::string title;
    std::string info;
    bool signsOut;
    std::string logLine;  ///< empty: no line of its own
  };
  const std::string b403 = R"({"message":"积分不足"})";
  // Codes are found in the error text. Where it holds two, 201 wins over 401 and 401 over 403, so
  // "x 401 and 403" signs out despite its 403 body. A body of "null" has no message, so the dialog
  // falls back to the error text.
  const Case cases[] = {
      {HttpOutcome::HttpError, "HTTP 403 Forbidden", b403, "有点问题", "积分不足", false,
       "403 中间件拦截：HTTP 403 Forbidden"},
      {HttpOutcome::HttpError, "HTTP 403 Forbidden", "null", "有点问题", "HTTP 403 Forbidden", false,
       "403 中间件拦截："},
      {HttpOutcome::HttpError, "HTTP 401 Unauthorized", "", "登录失效", "朋友，快去登录（在游戏的配置界面）！", true,
       ""},
      {HttpOutcome::HttpError, "x 401 and 403", b403, "登录失效", "朋友，快去登录（在游戏的配置界面）！", true, ""},
      {HttpOutcome::HttpError, "HTTP 426 Upgrade Required", "", "版本已过期", "朋友，快去TapTap下载最新版吧。", false,
       "426 中间件拦截：HTTP 426 Upgrade Required"},
      {HttpOutcome::ConnectionError, "weird 201 text", R"({"message":"别重复"})", "重复请求", "别重复", false,
       "201 中间件拦截：weird 201 text"},
      {HttpOutcome::HttpError, "201 before 401", R"({"message":"m"})", "重复请求", "m", false, "201 中间件拦截："},
      {HttpOutcome::HttpError, "HTTP 500 Internal Server Error", "oops", "Booooooom!",
       "返回有误：HTTP 500 Internal Server Error\n\noops\n请截图告知程序猿", false, ""},
      {HttpOutcome::HttpError, "HTTP 400 Bad Request", R"({"api_token":"s3cr3t"})", "Booooooom!",
       "返回有误：HTTP 400 Bad Request\n\n{\"api_token\":\"***\"}\n请截图告知程序猿", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    SignIn();
    // Without this, the 2.0 left by one 401 case would satisfy the timer check of the next 401
    // case even if that one scheduled nothing.
    dm->FrameStep(10);  // flushes any deferred settings save of the case before
    // Cleared last, so that index 0 below is the first line written by the screening itself.
    log.Clear();
    const float before = dm->configSavingTime();
    Online online(*dm);
    EXPECT_FALSE(online.UseHttpMiddleware(Failed(c.outcome, c.error, c.body)));
    ASSERT_EQ(sm->Dialogs().size(), 1u);
    EXPECT_EQ(Top()->kind, DialogKind::Alert);
    EXPECT_EQ(Top()->title, c.title);
    EXPECT_EQ(Top()->info, c.info);
    EXPECT_FALSE(static_cast<bool>(Top()->callback));
    EXPECT_EQ(dm->config.userID, c.signsOut ? 0 : 12);
    EXPECT_EQ(dm->config.point, c.signsOut ? 0 : 40);
    EXPECT_EQ(dm->config.userToken, c.signsOut ? "" : "a1b2c3");
    EXPECT_EQ(dm->config.username, c.signsOut ? "" : "佚名");
    EXPECT_EQ(dm->configSavingTime(), c.signsOut ? 2.0f : before);
    ASSERT_GE(log.debug.size(), 2u);
    EXPECT_EQ(log.debug[0], c.error);
    if (c.logLine.empty()) {
      EXPECT_EQ(log.debug.size(), 2u);
    } else {
      ASSERT_EQ(log.debug.size(), 3u);
      // Compares only the start of the line, since some cases give just the prefix.
      EXPECT_EQ(log.debug[2].rfind(c.logLine, 0), 0u) << log.debug[2];
    }
    EXPECT_FALSE(log.Contains("s3cr3t"));
    // The next case expects exactly one open dialog.
    sm->CloseAlert(Top()->id);
  }
}

// No answer at all is told in the player's words, whatever the client's reason; the reason is
// only logged. A redirect is an answer, and an unexpected one: it keeps the screenshot request.
TEST_F(MiddlewareTest, NoAnswerIsToldInPlainWordsAndTheReasonIsLogged) {
  // Destroyed first because the assignment below would otherwise build the new manager while the
  // old one still lives.
  dm.reset();
  dm = std::make_unique<DataManager>(
      ServicesWith(&store), R"({"Online.unreachableTitle":"No Connection","Online.unreachableInfo":"Can't reach it."})",
      R"({"Online.unreachableTitle":"无法连接","Online.unreachableInfo":"连不上。"})", "https://game.test/");
  const std::string title = dm->i18->GetText("Online.unreachableTitle");
  const std::string info = dm->i18->GetText("Online.unreachableInfo");
  // Either language will do, but the text must come from the tables above.
  ASSERT_TRUE(title == "No Connection" || title == "无法连接") << title;
  for (const char* reason : {"ConnectionRefusedError: Connection refused", "TimeoutError: the request ran out of time",
                             "HostNotFoundError: Host not found",
                             // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one reason, split in two
                             "SslHandshakeFailedError: The issuer certificate "
                             "of a locally looked up certificate could not be found",
                             "RemoteHostClosedError: Connection closed"}) {
    SCOPED_TRACE(reason);
    log.Clear();
    Online online(*dm);
    EXPECT_FALSE(online.UseHttpMiddleware(Failed(HttpOutcome::ConnectionError, reason)));
    ASSERT_EQ(sm->Dialogs().size(), 1u);
    EXPECT_EQ(Top()->title, title);
    EXPECT_EQ(Top()->info, info);
    EXPECT_TRUE(log.HasError(std::string("无法连接服务器：") + reason));
    sm->CloseAlert(Top()->id);
  }
  // Has the same ConnectionError outcome as the reasons above, yet must not be told as an
  // unreachable server.
  HttpResult redirect = Failed(HttpOutcome::ConnectionError, "HTTP 302 Found: redirect not followed");
  redirect.status = 302;
  Online online(*dm);
  EXPECT_FALSE(online.UseHttpMiddleware(redirect));
  ASSERT_NE(Top(), nullptr);
  EXPECT_EQ(Top()->title, "Booooooom!");
}

TEST_F(MiddlewareTest, UnauthorizedClearsAnAlreadyEmptyAccountToo) {
  Online online(*dm);
  EXPECT_FALSE(online.UseHttpMiddleware(Failed(HttpOutcome::HttpError, "HTTP 401 Unauthorized")));
  // No SignIn ran here, and the save is still scheduled: signing out does not depend on an account
  // being present.
  EXPECT_EQ(dm->configSavingTime(), 2.0f);
  ASSERT_NE(Top(), nullptr);
  EXPECT_EQ(Top()->title, "登录失效");
  EXPECT_EQ(dm->pause(), 2);  // the title screen's 1 and the open alert
}

}  // namespace
}  // namespace qf
