// Which certificate authorities the game trusts: the system's, plus the locally generated one
// that a server started on this machine uses. Peers are always verified.
#pragma once

#include <QSslConfiguration>
#include <string>

namespace qf::online {

// The local CA file: $QINGFENG_CA_FILE, else the build setting QINGFENG_DEV_CA, else
// <application data directory>/certs/ca.pem. The file need not exist.
std::string LocalCaFile();

// The default TLS configuration with peer verification on and the local CA (when its file holds
// certificates) added to the system CAs.
QSslConfiguration GameTlsConfiguration();

}  // namespace qf::online
