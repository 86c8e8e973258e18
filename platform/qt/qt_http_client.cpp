// Sending prepared requests with QNetworkAccessManager and reading them back as the game does.
#include "platform/qt/qt_http_client.h"

#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace qf {
namespace {

// Turns a prepared request into a QNetworkReply and hands the outcome back through the caller's
// callback. Send configures the request, starts it on the client's manager and wraps the reply in
// a QtPendingRequest that the caller owns. That object waits for the reply's finished signal or
// for its own timer; a timeout aborts the reply, so both ways end in Finish, which has ResultOf
// classify the reply. Destroying the object earlier cancels the transfer, and the callback is then
// not called. Signals and timer need the running event loop of the sending thread.
class QtPendingRequest final : public QObject, public PendingRequest {
 public:
  QtPendingRequest(QNetworkReply* reply, int timeLimitMs, HttpClient::Done done)
      : reply_(reply), done_(std::move(done)) {
    connect(reply, &QNetworkReply::finished, this, [this] { Finish(); });
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
      // Set before abort(), because Finish runs inside that call and passes the flag to ResultOf.
      // Nothing may follow abort() here, since the callback may have destroyed this object.
      timedOut_ = true;
      if (reply_) reply_->abort();  // finishes the reply at once, as a connection error
    });
    // A limit of 0 or less becomes 1 ms, so a limit is in force for such requests too.
    timer_.start(std::max(1, timeLimitMs));
  }

  ~QtPendingRequest() override {
    timer_.stop();
    if (reply_) {
      // Disconnecting comes first: abort() emits finished, which would otherwise run the callback
      // from within the destructor.
      reply_->disconnect(this);
      if (reply_->isRunning()) reply_->abort();
      reply_->deleteLater();  // we may be inside the reply's own finished signal
    }
  }

 private:
  void Finish() {
    timer_.stop();
    if (!reply_ || !done_) return;
    HttpResult r = QtHttpClient::ResultOf(*reply_, timedOut_);
    // Moved to a local so that the function outlives this object while it runs; the cleared done_
    // makes a second Finish return early.
    HttpClient::Done done = std::move(done_);
    done_ = nullptr;
    done(std::move(r));  // may destroy this object: nothing may follow
  }

  // Becomes null when the reply is deleted elsewhere, for instance along with the manager that is
  // its parent.
  QPointer<QNetworkReply> reply_;
  HttpClient::Done done_;
  QTimer timer_;
  bool timedOut_ = false;
};

// Qt's text for a failed transfer, without the address (whose digits could pass for a status code).
std::string DescribeFailure(QNetworkReply& reply) {
  QString text = reply.errorString();
  const QUrl url = reply.url();
  text.replace(url.toString(), QStringLiteral("(server)"));
  if (!url.host().isEmpty()) {
    // Goes before the bare host: the other way round, "host:8080" would become "(server):8080" and
    // keep its digits.
    if (url.port() >= 0) text.replace(url.host() + ':' + QString::number(url.port()), QStringLiteral("(server)"));
    text.replace(url.host(), QStringLiteral("(server)"));
  }
  const char* name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply.error());
  return (name ? std::string(name) + ": " : std::string()) + text.toStdString();
}

}  // namespace

QtHttpClient::QtHttpClient(const QSslConfiguration& tls)
    : manager_(std::make_unique<QNetworkAccessManager>()), tls_(tls) {
  manager_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  // Replies must survive their finished signal, since QtPendingRequest reads them there and
  // deletes them itself.
  manager_->setAutoDeleteReplies(false);
}

QtHttpClient::~QtHttpClient() = default;

std::unique_ptr<PendingRequest> QtHttpClient::Send(const PreparedRequest& request, Done done) {
  QNetworkRequest q(QUrl(QString::fromStdString(request.url)));
  for (const auto& [name, value] : request.headers) {
    q.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
  }
  q.setSslConfiguration(tls_);
  q.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  q.setMaximumRedirectsAllowed(request.redirectLimit);
  q.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
  q.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  q.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  q.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  q.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  // Qt never sends "Expect: 100-continue" on its own, so the body goes out with the headers.

  QNetworkReply* reply = nullptr;
  const QByteArray verb = QByteArray::fromStdString(request.method);
  if (request.method == "GET" && !request.body) {
    reply = manager_->get(q);
  } else if (request.body) {
    // A body that is present but empty also goes this way, as does a GET with a body, which get()
    // is not used for.
    reply = manager_->sendCustomRequest(q, verb, QByteArray::fromStdString(*request.body));
  } else {
    reply = manager_->sendCustomRequest(q, verb);
  }
  return std::make_unique<QtPendingRequest>(reply, request.timeLimitMs, std::move(done));
}

HttpResult QtHttpClient::ResultOf(QNetworkReply& reply, bool timedOut) {
  HttpResult r;
  r.done = true;
  const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
  r.status = status.isValid() ? status.toInt() : 0;
  if (reply.isOpen()) r.body = reply.readAll().toStdString();
  const std::string reason = reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().toStdString();
  const std::string statusLine = "HTTP " + std::to_string(r.status) + (reason.empty() ? "" : " " + reason);
  // Tested before the status: a reply aborted after its headers arrived may still carry a 200,
  // which must not pass as success.
  if (timedOut) {
    r.outcome = HttpOutcome::ConnectionError;
    r.status = 0;
    r.error = "TimeoutError: the request ran out of time";
  } else if (r.status >= 300 && r.status < 400) {
    // The redirect limit is 0: a redirect is no usable reply.
    r.outcome = HttpOutcome::ConnectionError;
    r.error = statusLine + ": redirect not followed";
  } else if (r.status >= 400) {
    // Qt sets error() for these statuses too, so they are handled before it is looked at;
    // otherwise a 404 would come out as a connection error.
    r.outcome = HttpOutcome::HttpError;
    r.error = statusLine;
    bool number = false;
    const int retryAfter = reply.rawHeader("Retry-After").trimmed().toInt(&number);  // an HTTP date is ignored
    if (number && retryAfter > 0) r.retryAfterSeconds = retryAfter;
  } else if (reply.error() != QNetworkReply::NoError || r.status == 0) {
    // Also catches a transfer that broke off after a good status line. Unlike after a timeout,
    // r.status then keeps its value, such as 200.
    r.outcome = HttpOutcome::ConnectionError;
    r.error = reply.error() != QNetworkReply::NoError ? DescribeFailure(reply) : "no reply";
  } else {
    r.outcome = HttpOutcome::Success;
  }
  return r;
}

}  // namespace qf
