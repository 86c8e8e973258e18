// The account service without a window or a network: the checks before each request, one request
// at a time, what a reply changes, the shop's double-press guard, the download question, deletion.
#include <gtest/gtest.h>

#include <deque>

#include "core/company.h"
#include "core/save_data.h"
#include "online/account_service.h"
#include "persistence/records_json.h"
#include "platform/http_client.h"
#include "tests/online/core_fixture.h"

namespace qf {
namespace {

// Keeps every request; the test answers them in order, later, as the network would.
class FakeHttpClient final : public HttpClient {
 public:
  // One request as it went out, with the callback for its reply and the flag that tells whether
  // the sender still wants it.
  struct Sent {
    PreparedRequest request;
    Done done;
    // Owned jointly with the Pending handle, so the flag can still be read after the handle has
    // been destroyed.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  };
  class Pending final : public PendingRequest {
   public:
    explicit Pending(std::shared_ptr<bool> alive) : alive_(std::move(alive)) {}
    // Destroying the handle is how a request is abandoned. The entry stays in sent, and Answer
    // later sees the cleared flag.
    ~Pending() override { *alive_ = false; }

   private:
    std::shared_ptr<bool> alive_;
  };

  std::unique_ptr<PendingRequest> Send(const PreparedRequest& request, Done done) override {
    sent.push_back({request, std::move(done)});
    return std::make_unique<Pending>(sent.back().alive);
  }
  // Answers the oldest open request with `status` and `body`; false when it was abandoned.
  bool Answer(int status, std::string body) {
    // Taken off the queue before the callback runs, because the callback may send again, as a
    // login does with its refresh. Afterwards sent holds only what is still open. The queue must
    // not be empty here.
    Sent s = std::move(sent.front());
    sent.pop_front();
    ++answered;
    // Returns before the callback, which may refer to a sender that no longer exists.
    if (!*s.alive) return false;
    HttpResult r;
    r.done = true;
    r.status = status;
    // Statuses below 400 count as success with an empty error; a 500 becomes HttpError with the
    // error text "500".
    r.outcome = status < 400 ? HttpOutcome::Success : HttpOutcome::HttpError;
    r.error = status < 400 ? "" : std::to_string(status);
    r.body = std::move(body);
    s.done(std::move(r));
    return true;
  }
  std::deque<Sent> sent;
  int answered = 0;
};

// Counts the calls instead of drawing. The busy states are kept in order, so a test can tell one
// long busy spell from two short ones.
struct RecordingView final : AccountView {
  void SetBusy(bool b) override { busy.push_back(b); }
  void ShowAccount() override { ++shown; }
  void DrawAccountPanels() override { ++drawn; }
  void CloseAccountForm() override { ++formsClosed; }
  void ClearPassword() override { ++passwordsCleared; }
  void AccountChanged() override { ++changed; }
  void ShowPrices() override { ++pricesShown; }
  std::vector<bool> busy;
  int shown = 0, drawn = 0, formsClosed = 0, passwordsCleared = 0, changed = 0, pricesShown = 0;
};

// Short texts with their placeholders, so that tests can compare whole messages: "{0}: {1} points,
// {2} after" becomes "Fair ticket: 20 points, 80 after". Config.shop1 and Config.shop2 name the
// items bought with ids 1 and 2.
constexpr const char* kTexts = R"({"Main.sureButton":"OK","Main.cancelButton":"Cancel",
  "needLoginTitle":"Sign in first","Config.loginEmptyTitle":"Fill both fields",
  "Config.buyDoneTitle":"Bought","Config.buyDoneInfo":"{0}: {1} points left","Config.shop2":"Fair ticket",
  "Config.shop1":"Medicine","Config.buyAskTitle":"Redeem {0}?","Config.buyAskInfo":"{0}: {1} points, {2} after",
  "Config.buyAskUnpriced":"{0} at the server's price, {1} now","Config.buyShortTitle":"Short",
  "Config.buyShortInfo":"{0}: {1} points, {2} held",
  "Cloud.compareTitle":"Take the cloud game?","Cloud.local":"Here","Cloud.remote":"Cloud",
  "Config.deleteConfirmTitle":"Delete for good?","Config.accountDeletedTitle":"Deleted",
  "Config.passwordNeededTitle":"Password needed","Config.passwordMismatchTitle":"Passwords differ"})";

class AccountServiceTest : public testing::OnlineCoreTest {
 protected:
  void SetUp() override {
    sm = std::make_unique<SupportManager>();
    dm = std::make_unique<DataManager>(ServicesWith(&store), kTexts, "", "https://game.test/");
    // Built last, since it is constructed on *dm and on the fake client and view.
    service = std::make_unique<AccountService>(*dm, http, view);
    // The service reads its time from nowMs, so a test moves the clock by adding to it and need
    // not wait.
    service->SetMonotonicMs([this] { return nowMs; });
  }
  void TearDown() override {
    // The service goes first, while the data manager it was built on still exists.
    service.reset();
    OnlineCoreTest::TearDown();
  }
  // Writes the account straight into the config, so no login request appears in the queue that the
  // test then inspects.
  void SignIn() {
    dm->config.userToken = "tok";
    dm->config.username = "Ann";
    dm->config.userID = 7;
    dm->config.point = 100;
  }
  // Gives a text even when no dialog is open, so a comparison fails with "(none)" instead of
  // following a null pointer.
  std::string TopTitle() const { return Top() ? Top()->title : std::string("(none)"); }

  FakeHttpClient http;
  RecordingView view;
  std::int64_t nowMs = 1'000'000;
  std::unique_ptr<AccountService> service;
};

TEST_F(AccountServiceTest, LoginAsksOnlyWithBothFieldsAndOneRequestAtATime) {
  service->Login(" \u3000", "secret");  // spaces only, Chinese ones too, are an empty field
  EXPECT_EQ(TopTitle(), "Fill both fields");
  EXPECT_TRUE(http.sent.empty());
  sm->CloseAlert(Top()->id);

  service->Login("ann@example.com", "secret");
  service->Login("ann@example.com", "secret");
  service->RefreshPoint();
  // Three calls were made, and only the first went out. The refresh is dropped as well, so the
  // limit holds across different kinds of request.
  ASSERT_EQ(http.sent.size(), 1u) << "presses while a request is out are dropped";
  EXPECT_TRUE(service->inAsync());
  EXPECT_EQ(http.sent[0].request.method, "POST");
  EXPECT_EQ(http.sent[0].request.url, "https://game.test/api/login");
  EXPECT_EQ(http.sent[0].request.body, "email=ann%40example.com&password=secret");

  ASSERT_TRUE(http.Answer(200, R"({"id":7,"point":30,"name":"Ann","api_token":"t0k"})"));
  // The figures a refresh would show come with the login, in the same busy spell, with the new token.
  ASSERT_EQ(http.sent.size(), 1u);
  EXPECT_EQ(http.sent[0].request.url, "https://game.test/api/qel/refresh");
  // The token comes from the login reply answered just above, so it must be stored before the
  // refresh is built.
  EXPECT_EQ(*http.sent[0].request.Header("Authorization"), "Bearer t0k");
  EXPECT_TRUE(service->inAsync());
  EXPECT_EQ(view.shown, 0) << "no figures before the refresh has said them";
  ASSERT_TRUE(http.Answer(200, R"({"v":70,"l":4,"p":35,"n":"Ann","t":"a notice","prices":{"1":60,"2":20}})"));
  EXPECT_FALSE(service->inAsync());
  // Exactly one true and one false: the view is not released between the login and its refresh.
  EXPECT_EQ(view.busy, (std::vector<bool>{true, false}));
  EXPECT_EQ(dm->config.userID, 7);
  // The refresh's 35 has replaced the 30 that the login reply named.
  EXPECT_EQ(dm->config.point, 35);
  EXPECT_EQ(dm->config.adLimit, 4);
  EXPECT_EQ(dm->config.userToken, "t0k");
  EXPECT_EQ(dm->config.email, "ann@example.com");
  EXPECT_EQ(service->prices(), (std::map<int, int>{{1, 60}, {2, 20}}));
  EXPECT_EQ(view.shown, 1);
  EXPECT_EQ(view.changed, 1);
  EXPECT_EQ(view.drawn, 1);
  EXPECT_EQ(Top(), nullptr) << "the notice is for the player's own refresh";
}

// A login whose refresh fails still signs in, and shows the login's figures.
TEST_F(AccountServiceTest, ALoginWhoseRefreshFailsStillShowsTheAccount) {
  service->SignUp("bo@example.com", "secret");
  ASSERT_EQ(http.sent[0].request.url, "https://game.test/api/register");
  // The reply names no points, and the refresh that would supply them fails next, so the balance
  // ends at 0.
  ASSERT_TRUE(http.Answer(200, R"({"id":9,"name":"佚名","api_token":"t1"})"));
  ASSERT_TRUE(http.Answer(500, ""));
  EXPECT_FALSE(service->inAsync());
  EXPECT_EQ(dm->config.userID, 9);
  EXPECT_EQ(dm->config.point, 0);
  EXPECT_EQ(view.shown, 1);
  EXPECT_TRUE(service->prices().empty());
}

TEST_F(AccountServiceTest, GuestsAreToldBeforeAnyRequest) {
  // With a game running, the upload and the purchase are turned away for want of an account and
  // not for want of a save.
  NewGame();
  const std::vector<std::function<void()>> presses = {
      [&] { service->UploadSave(); },
      [&] { service->DownloadSave(); },
      [&] { service->Buy(2); },
      [&] { service->SignOut(); },
      [&] { service->DeleteAccount("pw"); },
      [&] { service->WatchAdForPoints([] { ADD_FAILURE() << "no video for a guest"; }); }};
  for (const auto& press : presses) {
    press();
    EXPECT_EQ(TopTitle(), "Sign in first");
    // The check above does not stop the test when no dialog is open, so the pointer needs its own
    // guard before it is used.
    if (Top()) sm->CloseAlert(Top()->id);
  }
  EXPECT_TRUE(http.sent.empty());
}

TEST_F(AccountServiceTest, ADoublePressBuysOnceAndThePurchaseIsConfirmed) {
  NewGame();
  SignIn();
  const int fairs = dm->save->recruitmentFair;
  const std::string reply = R"({"v":70,"l":0,"p":80,"n":"Ann","t":"","prices":{"1":60,"2":20}})";
  service->Buy(2);
  // The prices are not known yet: they are fetched, then the purchase is asked.
  ASSERT_EQ(http.sent.size(), 1u);
  EXPECT_EQ(http.sent[0].request.url, "https://game.test/api/qel/refresh");
  ASSERT_TRUE(http.Answer(200, R"({"v":70,"l":0,"p":100,"n":"Ann","t":"","prices":{"1":60,"2":20}})"));
  ASSERT_EQ(TopTitle(), "Redeem Fair ticket?");
  // The 80 is worked out before buying: 100 points from the refresh just answered, less the price
  // of 20.
  EXPECT_EQ(Top()->info, "Fair ticket: 20 points, 80 after");
  EXPECT_TRUE(http.sent.empty()) << "nothing is bought before the answer";
  sm->SureConfirm(Top()->id);
  ASSERT_EQ(http.sent.size(), 1u);
  EXPECT_EQ(http.sent[0].request.url, "https://game.test/api/qel/buy?id=2");
  ASSERT_TRUE(http.Answer(200, reply));
  EXPECT_EQ(dm->save->recruitmentFair, fairs + 1);
  EXPECT_EQ(dm->config.point, 80);
  EXPECT_EQ(TopTitle(), "Bought");
  EXPECT_EQ(Top()->info, "Fair ticket: 80 points left");
  sm->CloseAlert(Top()->id);

  struct Case {
    std::int64_t afterMs;
    int id;
    bool sent;
  };
  // Measured from the last press that went through.
  for (const Case& c : {Case{699, 2, false}, Case{1, 2, true}, Case{100, 1, true}}) {
    nowMs += c.afterMs;
    service->Buy(c.id);
    // A dropped press opens no question, so there may be nothing to confirm. The other presses
    // send only after this answer.
    if (Top() && Top()->kind == DialogKind::Confirm) sm->SureConfirm(Top()->id);
    EXPECT_EQ(http.sent.size(), c.sent ? 1u : 0u) << c.afterMs << " ms, item " << c.id;
    // The reply ends the busy state; otherwise the next press would be dropped for that reason and
    // not for its timing.
    if (!http.sent.empty()) http.Answer(200, reply);
    while (Top()) sm->CloseAlert(Top()->id);
  }
}

// The price asked is the server's: what it said last, and a balance that does not cover it is told
// without a request. A server that names no prices is asked without one.
TEST_F(AccountServiceTest, RedeemingAsksWithTheServersPrice) {
  NewGame();
  SignIn();
  service->RefreshPoint();
  ASSERT_TRUE(http.Answer(200, R"({"v":70,"l":0,"p":50,"n":"Ann","t":"","prices":{"1":75,"2":5}})"));
  EXPECT_EQ(view.pricesShown, 1);
  service->Buy(1);
  // 75 points against a balance of 50: the purchase stops at the message, without a question or a
  // request.
  EXPECT_EQ(TopTitle(), "Short");
  EXPECT_EQ(Top()->info, "Medicine: 75 points, 50 held");
  EXPECT_TRUE(http.sent.empty());
  sm->CloseAlert(Top()->id);
  // Moves the clock well past the double-press guard, so that only the price decides what happens
  // next.
  nowMs += 1000;
  service->Buy(2);
  EXPECT_EQ(Top()->info, "Fair ticket: 5 points, 45 after") << "no request: the price is known";
  EXPECT_TRUE(http.sent.empty());
  sm->CancelConfirm(Top()->id);
  EXPECT_TRUE(http.sent.empty()) << "cancel buys nothing";

  // An older server: its refresh has no prices, so none is known and the question says so.
  service->RefreshPoint();
  ASSERT_TRUE(http.Answer(200, R"({"v":70,"l":0,"p":50,"n":"Ann","t":""})"));
  // A refresh without prices clears the earlier ones, so the old price of 5 is not offered again.
  EXPECT_TRUE(service->prices().empty());
  EXPECT_EQ(view.pricesShown, 2);
  nowMs += 1000;
  service->Buy(2);
  // With no price known, Buy fetches once more before it asks. This reply has none either, so the
  // question names only the balance.
  ASSERT_TRUE(http.Answer(200, R"({"v":70,"l":0,"p":50,"n":"Ann","t":""})"));
  EXPECT_EQ(Top()->info, "Fair ticket at the server's price, 50 now");
  sm->SureConfirm(Top()->id);
  ASSERT_EQ(http.sent.size(), 1u);
  EXPECT_EQ(http.sent[0].request.url, "https://game.test/api/qel/buy?id=2");
}

TEST_F(AccountServiceTest, ACloudGameReplacesNothingBeforeThePlayerChoosesIt) {
  NewGame();
  SignIn();
  const std::string local = dm->save->company->name;
  std::string why;
  // Copies the game by writing it out and reading it back, so the cloud game differs from the
  // local one only in the company name set below.
  std::unique_ptr<SaveData> cloud = SaveDataFromJson(SaveDataToJson(*dm->save, JsonLayout::Compact), &why);
  ASSERT_TRUE(cloud) << why;
  cloud->company->name = "Cloudco";

  service->DownloadSave();
  ASSERT_TRUE(http.Answer(200, SaveDataToJson(*cloud, JsonLayout::Compact)));
  ASSERT_NE(Top(), nullptr);
  EXPECT_EQ(Top()->title, "Take the cloud game?");
  EXPECT_EQ(Top()->columns, (std::array<std::string, 2>{"Here", "Cloud"}));
  ASSERT_EQ(Top()->rows.size(), 5u);
  // In each row the first cell is followed by the local value and then the cloud value, in the
  // order of the column titles.
  EXPECT_EQ(Top()->rows[0][1], local);
  EXPECT_EQ(Top()->rows[0][2], "Cloudco");
  EXPECT_EQ(dm->save->company->name, local) << "nothing replaced while the question is open";
  sm->CancelConfirm(Top()->id);
  EXPECT_EQ(dm->save->company->name, local);

  service->DownloadSave();
  // Valid JSON, but company is a number here, so the refusal comes from reading it as a game and
  // not from the JSON parser.
  ASSERT_TRUE(http.Answer(200, R"({"company": 12})"));
  ASSERT_NE(Top(), nullptr);
  EXPECT_NE(Top()->title, "Take the cloud game?") << "an unreadable copy is refused";
  EXPECT_TRUE(log.Contains("云存档无法读取"));
}

TEST_F(AccountServiceTest, DeletingAsksOnceMoreThenForgetsTheAccountHere) {
  SignIn();
  service->DeleteAccount("");
  EXPECT_EQ(TopTitle(), "Password needed");
  sm->CloseAlert(Top()->id);

  service->DeleteAccount("pw");
  ASSERT_EQ(TopTitle(), "Delete for good?");
  // A given password leads only to the question; the request waits for the confirmation.
  EXPECT_TRUE(http.sent.empty());
  sm->SureConfirm(Top()->id);
  ASSERT_EQ(http.sent.size(), 1u);
  EXPECT_EQ(http.sent[0].request.url, "https://game.test/api/account/delete");
  EXPECT_EQ(http.sent[0].request.body, "password=pw");
  ASSERT_TRUE(http.Answer(200, "{}"));
  // The account is forgotten on this device only after the server's success reply.
  EXPECT_EQ(dm->config.userID, 0);
  EXPECT_TRUE(dm->config.userToken.empty());
  EXPECT_EQ(view.formsClosed, 1);
  EXPECT_EQ(view.passwordsCleared, 1);
  EXPECT_EQ(TopTitle(), "Deleted");
}

TEST_F(AccountServiceTest, ChangingThePasswordNeedsTheNewOneTwice) {
  SignIn();
  service->ChangePassword("old", "new", "neu");
  // The mismatch is found here, before anything is sent, so neither password leaves the game.
  EXPECT_EQ(TopTitle(), "Passwords differ");
  sm->CloseAlert(Top()->id);
  EXPECT_TRUE(http.sent.empty());
  service->ChangePassword("old", "new", "new");
  ASSERT_EQ(http.sent.size(), 1u);
  EXPECT_EQ(http.sent[0].request.body, "password=old&new_password=new");
}

TEST_F(AccountServiceTest, AServiceGoneMidRequestAbandonsIt) {
  SignIn();
  service->RefreshPoint();
  ASSERT_EQ(http.sent.size(), 1u);
  service.reset();
  // False means that the reply found its request abandoned: destroying the service also destroyed
  // the handle it held.
  EXPECT_FALSE(http.Answer(200, R"({"v":70,"l":1,"p":5,"n":"Ann","t":""})"));
  // Still the 100 from SignIn; the 5 in the late reply was not applied.
  EXPECT_EQ(dm->config.point, 100);

  // A question answered after the service is gone does nothing.
  service = std::make_unique<AccountService>(*dm, http, view);
  service->DeleteAccount("pw");
  ASSERT_EQ(TopTitle(), "Delete for good?");
  service.reset();
  // The dialog belongs to sm and outlives the service, so its confirm action has to notice that
  // the service is gone before it touches it.
  sm->SureConfirm(Top()->id);
  EXPECT_TRUE(http.sent.empty());
}

}  // namespace
}  // namespace qf
