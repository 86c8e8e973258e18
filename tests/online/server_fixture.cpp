// Starting and stopping the test servers.
#include "tests/online/server_fixture.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslSocket>
#include <QTest>
#include <atomic>

namespace qf::testing {

// The directory is created on the first call under a unique name and removed with its contents
// when static objects are destroyed at exit.
std::string ScratchDir() {
  static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/qf-online-XXXXXX"));
  return dir.path().toStdString();
}

// The static's initializer runs the script on the first call, and later calls reuse the result. A
// failing script marks the current test as failed, but the paths are returned all the same.
const TestCerts& Certs() {
  static const TestCerts certs = [] {
    TestCerts c;
    c.dir = ScratchDir() + "/certs";
    const int rc =
        QProcess::execute(QStringLiteral("bash"), {QStringLiteral(QF_CERT_SCRIPT), QString::fromStdString(c.dir)});
    EXPECT_EQ(rc, 0) << "make-dev-certs.sh failed";
    c.caFile = c.dir + "/ca.pem";
    c.serverCert = c.dir + "/server.pem";
    c.serverKey = c.dir + "/server.key";
    qputenv("QINGFENG_CA_FILE", QByteArray::fromStdString(c.caFile));
    return c;
  }();
  return certs;
}

// Nothing is thrown when the start fails: port_ stays 0, so running() is false, and failure_ holds
// the reason. Callers have to check running() before using baseUrl().
ServerProcess::ServerProcess(const std::vector<std::string>& extraArgs) : process_(std::make_unique<QProcess>()) {
  // Each instance gets its own directory (server1, server2 and so on), so a port file left by an
  // earlier server is never taken for this one's.
  static std::atomic<int> serial{0};
  const TestCerts& certs = Certs();
  const std::string dir = ScratchDir() + "/server" + std::to_string(++serial);
  QDir().mkpath(QString::fromStdString(dir));
  const std::string portFile = dir + "/port";
  // Port 0 lets the system pick a free port; the number chosen comes back through the file named
  // by --port_file.
  QStringList args = {"--listen",
                      "127.0.0.1",
                      "--port",
                      "0",
                      "--port_file",
                      QString::fromStdString(portFile),
                      "--data_dir",
                      QString::fromStdString(dir),
                      "--tls_cert",
                      QString::fromStdString(certs.serverCert),
                      "--tls_key",
                      QString::fromStdString(certs.serverKey),
                      "--access_log",
                      "off",
                      "--error_log",
                      QString::fromStdString(dir + "/error.log"),
                      "--threads",
                      "2",
                      "--hash_threads",
                      "1",
                      "--pwhash_ops",
                      "1",
                      "--pwhash_mem_kib",
                      "8",
                      "--login_limit_address",
                      "100000",
                      "--login_limit_account",
                      "100000",
                      "--adnet",
                      "on"};
  for (const auto& a : extraArgs) args << QString::fromStdString(a);
  // The server's error output goes straight to the test's own; its standard output stays with
  // QProcess.
  process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process_->start(QStringLiteral(QF_SERVER_BIN), args);
  if (!process_->waitForStarted(30000)) {
    failure_ = "qingfeng-server did not start: " + process_->errorString().toStdString();
    return;
  }
  QFile file(QString::fromStdString(portFile));
  // The wait ends early when the process has exited, because the predicate returns true for that
  // as well. A true result therefore does not prove that the server listens, and the state is
  // tested again below.
  const bool listening = QTest::qWaitFor(
      [&] {
        if (process_->state() != QProcess::Running) return true;
        // The file can exist for a moment before the number is in it, so its size is checked too.
        return file.exists() && file.size() > 0;
      },
      60000);
  if (!listening || process_->state() != QProcess::Running || !file.open(QIODevice::ReadOnly)) {
    QFile log(QString::fromStdString(dir + "/error.log"));
    log.open(QIODevice::ReadOnly);
    failure_ = "qingfeng-server is not listening: " + log.readAll().toStdString();
    return;
  }
  // Text that is not a number gives 0, which running() reports as not running.
  port_ = file.readAll().trimmed().toInt();
}

// The process gets 5 seconds to end by itself and is then killed, with up to 2 seconds more to be
// reaped. A server that never started returns at once.
ServerProcess::~ServerProcess() {
  if (process_->state() == QProcess::NotRunning) return;
  process_->terminate();
  if (!process_->waitForFinished(5000)) {
    process_->kill();
    process_->waitForFinished(2000);
  }
}

namespace {
// A function-local static gives MainServer() and StopServers the same slot without depending on
// the order of static initialization.
std::unique_ptr<ServerProcess>& MainServerSlot() {
  static std::unique_ptr<ServerProcess> server;
  return server;
}

// Stops the shared server before the application object goes.
class StopServers final : public ::testing::Environment {
 public:
  void TearDown() override { MainServerSlot().reset(); }
};
// Registration happens during static initialization, before the tests run. GoogleTest takes
// ownership of the object, so it must not be deleted here.
const auto* const kStopServers = ::testing::AddGlobalTestEnvironment(new StopServers);
}  // namespace

// The server starts on first use, and its data carries over from test to test. A failed start also
// fills the slot, so it is not retried and later callers see the same failure().
ServerProcess& MainServer() {
  auto& slot = MainServerSlot();
  if (!slot) {
    slot = std::make_unique<ServerProcess>(std::vector<std::string>{
        "--notice", kNotice, "--ad_duration", "0.2", "--price_medicine", "10", "--price_fair_ticket", "0",
        "--price_heart_loan", "0", "--price_common_loan", "0", "--points_per_ad", "10", "--ad_reward", "10"});
  }
  return *slot;
}

// Port 0 takes any free port on loopback; baseUrl() reads the actual one from serverPort().
CaptureServer::CaptureServer(bool tls) : tls_(tls) { listen(QHostAddress::LocalHost, 0); }

CaptureServer::~CaptureServer() { close(); }

std::string CaptureServer::baseUrl() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(serverPort()) + "/";
}

// The count rises before any handshake or data, so a test that expects zero connections also
// catches a client that merely connects.
void CaptureServer::incomingConnection(qintptr handle) {
  ++connections;
  auto* socket = new QSslSocket(this);
  if (!socket->setSocketDescriptor(handle)) {
    delete socket;
    return;
  }
  // The socket keeps an index, not a pointer, because a later connection may make buffers_
  // reallocate. Entries are not removed, so an index stays valid after other sockets close.
  const std::size_t slot = buffers_.size();
  buffers_.emplace_back();
  socket->setProperty("slot", QVariant::fromValue<qulonglong>(slot));
  connect(socket, &QSslSocket::readyRead, this, [this, socket] { Read(socket); });
  // Deletion is deferred to the event loop, since the signal may be emitted while the socket's own
  // code is still running.
  connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
  if (!tls_) return;
  connect(socket, &QSslSocket::sslErrors, this, [this](const QList<QSslError>&) { ++handshakesFailed; });
  if (useCertificate) {
    const TestCerts& certs = Certs();
    QFile cert(QString::fromStdString(certs.serverCert));
    QFile key(QString::fromStdString(certs.serverKey));
    cert.open(QIODevice::ReadOnly);
    key.open(QIODevice::ReadOnly);
    socket->setLocalCertificate(QSslCertificate(cert.readAll(), QSsl::Pem));
    socket->setPrivateKey(QSslKey(key.readAll(), QSsl::Ec, QSsl::Pem));
  } else {
    // A certificate of its own, signed by nobody the game trusts.
    static const QByteArray self = [] {
      // The static's value is unused; it only makes the key pair be generated once per process, on
      // the first connection that needs it.
      QProcess openssl;
      openssl.setStandardOutputFile(QProcess::nullDevice());
      openssl.setStandardErrorFile(QProcess::nullDevice());
      openssl.start(QStringLiteral("openssl"),
                    {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                     QString::fromStdString(ScratchDir() + "/rogue.key"), "-out",
                     QString::fromStdString(ScratchDir() + "/rogue.pem"), "-days", "2", "-subj", "/CN=127.0.0.1",
                     "-addext", "subjectAltName=IP:127.0.0.1"});
      openssl.waitForFinished(10000);
      return QByteArray("ok");
    }();
    (void)self;
    QFile cert(QString::fromStdString(ScratchDir() + "/rogue.pem"));
    QFile key(QString::fromStdString(ScratchDir() + "/rogue.key"));
    cert.open(QIODevice::ReadOnly);
    key.open(QIODevice::ReadOnly);
    socket->setLocalCertificate(QSslCertificate(cert.readAll(), QSsl::Pem));
    socket->setPrivateKey(QSslKey(key.readAll(), QSsl::Ec, QSsl::Pem));
  }
  // The certificate and key have to be set before this call, which begins the server side of the
  // handshake.
  socket->startServerEncryption();
}

// Data may arrive in pieces or with several requests at once, so it is collected per connection
// and the loop takes off one whole request at a time.
void CaptureServer::Read(QSslSocket* socket) {
  QByteArray& buf = buffers_[socket->property("slot").toULongLong()];
  buf += socket->readAll();
  for (;;) {
    const qsizetype end = buf.indexOf("\r\n\r\n");
    if (end < 0) return;
    qsizetype length = 0;
    for (const QByteArray& line : buf.left(end).split('\n')) {
      // 15 is the length of "content-length:". Without that header the length stays 0 and the
      // request ends at the blank line.
      if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
    }
    // With a head of 100 bytes and a Content-Length of 27, the request is complete at 100 + 4 + 27
    // = 131 bytes; until then the buffer is kept for the next call.
    if (buf.size() < end + 4 + length) return;
    const QByteArray request = buf.left(end + 4 + length);
    buf.remove(0, end + 4 + length);
    if (request.contains(" /adnet/")) {
      ++adnetRequests;
      // "GET /adnet/v1/load HTTP/1.1" splits into three parts, and the middle one is the target.
      const QList<QByteArray> requestLine = request.left(request.indexOf("\r\n")).split(' ');
      adnetTargets.push_back(requestLine.size() > 1 ? requestLine[1].toStdString() : std::string());
      if (!adnetReplies.empty()) {
        socket->write(adnetReplies.front());
        adnetReplies.pop_front();
        // This skips the general reply below but goes on with whatever is left in the buffer.
        continue;
      }
    } else {
      requests.push_back(request);
    }
    if (!reply.isEmpty()) socket->write(reply);
  }
}

}  // namespace qf::testing
