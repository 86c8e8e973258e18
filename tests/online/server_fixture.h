// Real servers on loopback for the online tests: the game server from the build tree with
// throwaway certificates, and a tiny TLS server that records raw requests and answers as told.
#pragma once

#include <QByteArray>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/dead_address.h"

class QProcess;
class QSslSocket;

namespace qf::testing {

// The throwaway CA and server certificate made by server/scripts/make-dev-certs.sh, once per
// test process. QINGFENG_CA_FILE points at the CA, so every panel made afterwards trusts it.
struct TestCerts {
  std::string dir;
  std::string caFile;
  std::string serverCert;
  std::string serverKey;
};
const TestCerts& Certs();

// A scratch directory that lives as long as the test process.
std::string ScratchDir();

// qingfeng-server on an ephemeral port with SQLite in a fresh directory; stopped on destruction.
class ServerProcess {
 public:
  explicit ServerProcess(const std::vector<std::string>& extraArgs = {});
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  bool running() const { return port_ > 0; }
  int port() const { return port_; }
  std::string baseUrl() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }
  const std::string& failure() const { return failure_; }

 private:
  std::unique_ptr<QProcess> process_;
  int port_ = 0;
  std::string failure_;
};

// The shared server of the suite: notice text set, short ads, cheap password hashing, prices:
// medicine 10 points, everything else free, 10 points per ad.
ServerProcess& MainServer();
inline constexpr const char* kNotice = "今晚十点维护一小时。";

// Records each whole request it receives and answers with `reply` (or never, when it is empty); the
// ad SDK's requests are answered from `adnetReplies` first.
class CaptureServer final : public QTcpServer {
 public:
  // `tls` false: plain HTTP (only for the redirect target, which must never be reached).
  explicit CaptureServer(bool tls = true);
  ~CaptureServer() override;
  std::string baseUrl() const;

  QByteArray reply;                       ///< raw HTTP reply bytes; empty: never answer
  std::vector<QByteArray> requests;       ///< every complete request to the game's routes, raw
  int adnetRequests = 0;                  ///< requests of the ad SDK stand-in, counted
  std::deque<QByteArray> adnetReplies;    ///< answers to the ad SDK's requests in turn; once used up, `reply`
  std::vector<std::string> adnetTargets;  ///< the target of each ad SDK request, as "/adnet/v1/load"
  int connections = 0;
  int handshakesFailed = 0;
  bool useCertificate = true;  ///< false: a self-signed certificate no client trusts

 protected:
  void incomingConnection(qintptr handle) override;

 private:
  void Read(QSslSocket* socket);
  bool tls_;
  std::vector<QByteArray> buffers_;
};

}  // namespace qf::testing
