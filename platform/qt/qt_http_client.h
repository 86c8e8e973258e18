// The HTTP client on Qt Network: TLS verified, redirects never followed, one time limit for the
// whole request, replies delivered on the thread that sent them.
#pragma once

#include <QSslConfiguration>
#include <memory>

#include "platform/http_client.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace qf {

class QtHttpClient final : public HttpClient {
 public:
  explicit QtHttpClient(const QSslConfiguration& tls);
  ~QtHttpClient() override;
  std::unique_ptr<PendingRequest> Send(const PreparedRequest& request, Done done) override;

  QNetworkAccessManager& manager() { return *manager_; }

  // The finished reply as the game reads it (also used by the ad SDK stand-in).
  static HttpResult ResultOf(QNetworkReply& reply, bool timedOut);

 private:
  std::unique_ptr<QNetworkAccessManager> manager_;
  QSslConfiguration tls_;
};

}  // namespace qf
