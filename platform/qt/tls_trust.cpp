// The game's TLS trust: system CAs plus the local development CA.
#include "platform/qt/tls_trust.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSslCertificate>
#include <QStandardPaths>

namespace qf::online {

std::string LocalCaFile() {
  const QByteArray env = qgetenv("QINGFENG_CA_FILE");
  if (!env.isEmpty()) return env.toStdString();
  // sizeof counts the terminating zero of the literal, so a size above 1 means the build setting
  // holds some text.
  if (sizeof(QINGFENG_DEV_CA) > 1) return QINGFENG_DEV_CA;
  const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (dir.isEmpty()) return {};
  return QDir(dir).filePath(QStringLiteral("certs/ca.pem")).toStdString();
}

QSslConfiguration GameTlsConfiguration() {
  // A copy: the process-wide default configuration stays unchanged.
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
  const std::string path = LocalCaFile();
  if (!path.empty()) {
    // A missing file or one without PEM certificates gives an empty list, which leaves the system
    // CAs alone in charge and reports nothing.
    const auto local = QSslCertificate::fromPath(QString::fromStdString(path), QSsl::Pem);
    if (!local.isEmpty()) tls.addCaCertificates(local);
  }
  return tls;
}

}  // namespace qf::online
