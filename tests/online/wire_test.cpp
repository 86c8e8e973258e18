// What goes out on the wire and what the game makes of servers that misbehave: header order and
// body encoding, redirects not followed, no answer, nobody listening, an untrusted certificate,
// and an outdated game version.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "tests/online/game_fixture.h"

namespace qf::testing {
namespace {

// In Chinese, where the texts are the fixed ones, with the login form filled in.
class OnlineWireTest : public OnlineGameTest {
 protected:
  // The language is changed after the base build because dm and panel exist only from then on.
  // InitI18 follows the change so that the texts match language 2, which the Chinese titles and
  // messages expected below depend on.
  void Build(const std::string& baseUrl) {
    OnlineGameTest::Build(baseUrl);
    dm->config.language = 2;
    dm->InitI18();
    panel->email()->setText("player@example.com");
    panel->password()->setText("a-password");
  }
};

// The header lines of a raw request, in order, without the request line.
std::vector<std::string> HeaderNames(const QByteArray& request) {
  // Cutting at the blank line keeps a body with colons out of the result. Splitting at '\n' leaves
  // a '\r' on the lines, which does no harm because the name ends at the colon: "v: 70\r" gives
  // "v". The loop starts at 1 to skip the request line.
  std::vector<std::string> names;
  const QByteArray head = request.left(request.indexOf("\r\n\r\n"));
  const QList<QByteArray> lines = head.split('\n');
  for (qsizetype i = 1; i < lines.size(); ++i) names.push_back(lines[i].left(lines[i].indexOf(':')).toStdString());
  return names;
}

// The name is compared with its case, and the first matching line wins. Trimming removes the blank
// after the colon and the '\r' left by the split. A missing header gives "(absent)", so it can be
// told apart from a header with an empty value.
std::string HeaderValue(const QByteArray& request, const std::string& name) {
  const QByteArray head = request.left(request.indexOf("\r\n\r\n"));
  for (const QByteArray& line : head.split('\n')) {
    const qsizetype colon = line.indexOf(':');
    if (colon > 0 && line.left(colon).toStdString() == name) return line.mid(colon + 1).trimmed().toStdString();
  }
  return "(absent)";
}

// Gives the index of the first match, or -1 for a missing name, so a caller comparing positions
// must first rule out -1 on the left side.
std::ptrdiff_t Position(const std::vector<std::string>& names, const std::string& name) {
  auto it = std::find(names.begin(), names.end(), name);
  return it == names.end() ? -1 : it - names.begin();
}

TEST_F(OnlineWireTest, RequestsCarryTheSharedHeadersInOrder) {
  CaptureServer server;
  server.reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}";
  Build(server.baseUrl());
  // The blank, the '@', the non-ASCII letters and the '&' and '=' in the password would each
  // change the form body if they went out unescaped.
  panel->email()->setText("a b@例子.cn");
  panel->password()->setText("p&=w");
  panel->OnClickLogin();
  ASSERT_TRUE(WaitIdle());
  panel->OnClickRefresh();
  ASSERT_TRUE(WaitIdle());
  // Fatal, because the checks below index both recorded requests.
  ASSERT_EQ(server.requests.size(), 2u);

  const QByteArray& login = server.requests[0];
  EXPECT_TRUE(login.startsWith("POST /api/login HTTP/1.1\r\n")) << login.toStdString();
  const auto names = HeaderNames(login);
  const auto ct = Position(names, "Content-Type");
  const auto accept = Position(names, "Accept");
  const auto auth = Position(names, "Authorization");
  const auto v = Position(names, "v");
  // Once Content-Type is known to be present, the chain of comparisons also proves the other three
  // are: a missing Accept would be -1 and fail against ct.
  ASSERT_GE(ct, 0) << login.toStdString();
  EXPECT_LT(ct, accept);
  EXPECT_LT(accept, auth);
  EXPECT_LT(auth, v);
  EXPECT_EQ(HeaderValue(login, "Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(HeaderValue(login, "Accept"), "application/json");
  EXPECT_EQ(HeaderValue(login, "Authorization"), "Bearer");  // "Bearer " with its blank, trimmed here
  // HeaderValue trims, so the blank after "Bearer" can be seen only in the raw bytes.
  EXPECT_TRUE(login.contains("\r\nAuthorization: Bearer \r\n"));
  EXPECT_EQ(HeaderValue(login, "v"), "70");
  EXPECT_EQ(HeaderValue(login, "Expect"), "(absent)");
  // Starting the match at the blank line pins the whole body. A blank becomes %20 and not '+', and
  // the two Chinese letters become their six UTF-8 bytes.
  EXPECT_TRUE(login.endsWith("\r\n\r\nemail=a%20b%40%E4%BE%8B%E5%AD%90.cn&password=p%26%3Dw")) << login.toStdString();

  const QByteArray& refresh = server.requests[1];
  EXPECT_TRUE(refresh.startsWith("GET /api/qel/refresh HTTP/1.1\r\n"));
  // A GET has no body here, so it names no content type.
  EXPECT_EQ(HeaderValue(refresh, "Content-Type"), "(absent)");
  EXPECT_EQ(HeaderValue(refresh, "v"), "70");
}

TEST_F(OnlineWireTest, RedirectIsNotFollowed) {
  // The second server is there to count connections: zero proves that the Location was not even
  // contacted.
  CaptureServer target(false);
  target.reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}";
  CaptureServer server;
  // The path is appended without a slash, so baseUrl() has to end with one.
  server.reply = QByteArray("HTTP/1.1 302 Found\r\nLocation: ") + QByteArray::fromStdString(target.baseUrl()) +
                 "api/login\r\nContent-Length: 0\r\n\r\n";
  Build(server.baseUrl());
  panel->OnClickLogin();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(server.requests.size(), 1u);
  EXPECT_EQ(target.connections, 0);
  EXPECT_EQ(TopTitle(), "Booooooom!");
  // The redirect is treated as a failed answer, and its status has to reach the player's message.
  EXPECT_NE(TopInfo().find("302"), std::string::npos) << TopInfo();
  EXPECT_EQ(dm->config.userID, 0);
}

TEST_F(OnlineWireTest, ServerThatNeverAnswersRunsOutOfTime) {
  CaptureServer server;  // records the request and stays silent
  Build(server.baseUrl());
  panel->online().SetTimeLimitMs(400);
  QElapsedTimer t;
  t.start();
  panel->OnClickLogin();
  // The limit covers connecting and the handshake as well: on a starved machine it may run out
  // before the request has arrived, and the game must tell the same either way.
  ASSERT_TRUE(WaitIdle());
  EXPECT_GE(t.elapsed(), 350);
  EXPECT_LE(server.requests.size(), 1u) << "a timed-out request is not sent again";
  EXPECT_EQ(TopTitle(), T("Online.unreachableTitle"));
  EXPECT_EQ(TopInfo(), T("Online.unreachableInfo"));
  EXPECT_TRUE(log.HasError("无法连接服务器：TimeoutError: the request ran out of time"));
  EXPECT_FALSE(panel->busyText()->isVisibleTo(panel));
}

TEST_F(OnlineWireTest, ServerThatIsDownIsToldInThePlayersWords) {
  Build(DeadBaseUrl());
  panel->OnClickLogin();
  EXPECT_TRUE(panel->inAsync());
  ASSERT_TRUE(WaitIdle());
  EXPECT_FALSE(panel->inAsync());
  EXPECT_EQ(TopTitle(), T("Online.unreachableTitle"));
  EXPECT_EQ(TopInfo(), T("Online.unreachableInfo"));
  EXPECT_EQ(TopInfo().find("Error"), std::string::npos) << "the technical reason is for the log";
  EXPECT_TRUE(log.HasError("无法连接服务器：ConnectionRefusedError: Connection refused")) << "the reason, in the log";
  EXPECT_TRUE(panel->loginButton()->isEnabled());
  // The next press goes out again.
  CloseTop();
  panel->OnClickLogin();
  EXPECT_TRUE(panel->inAsync());
  ASSERT_TRUE(WaitIdle());
}

TEST_F(OnlineWireTest, UntrustedCertificateIsRefused) {
  CaptureServer server;
  server.useCertificate = false;
  server.reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}";
  Build(server.baseUrl());
  panel->OnClickLogin();
  ASSERT_TRUE(WaitIdle());
  EXPECT_TRUE(server.requests.empty()) << "a request reached a server the game does not trust";
  EXPECT_EQ(TopTitle(), T("Online.unreachableTitle"));
  EXPECT_EQ(TopInfo(), T("Online.unreachableInfo"));
  EXPECT_TRUE(log.Contains("SslHandshakeFailedError")) << "the reason, in the log";
}

TEST_F(OnlineWireTest, OutdatedVersionIsTold) {
  // One above the 70 that the game sends in its "v" header, so the server turns this game away.
  ServerProcess newer({"--min_version", "71"});
  ASSERT_TRUE(newer.running()) << newer.failure();
  Build(newer.baseUrl());
  panel->OnClickLogin();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(TopTitle(), "版本已过期");
  EXPECT_EQ(TopInfo(), "朋友，快去TapTap下载最新版吧。");
  EXPECT_TRUE(log.HasDebug("426 中间件拦截：HTTP 426"));
}

TEST_F(OnlineWireTest, PanelGoneWhileARequestIsInFlight) {
  CaptureServer server;
  Build(server.baseUrl());
  panel->OnClickLogin();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requests.empty(); }, 15000));
  delete panel;  // the screen is left: the routine and its request go with the panel
  panel = nullptr;
  // Nothing the abandoned request left queued shows a dialog or sends anything more.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(Top(), nullptr);
  EXPECT_EQ(server.requests.size(), 1u);
}

}  // namespace
}  // namespace qf::testing
