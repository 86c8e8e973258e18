// Finding and creating the persistent data directory.
#include "platform/qt/data_directory.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace qf {

bool EnsureDirectory(const std::string& path) {
  if (path.empty()) return false;
  const QString dir = QString::fromStdString(path);
  if (QDir(dir).exists()) return true;
  if (!QDir().mkpath(dir)) return false;
  // The directory keeps the settings, the save and perhaps the token key: for this user only.
  QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  return true;
}

std::string AppDataDirectory() {
  const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (dir.isEmpty()) return {};
  const std::string path = QDir::cleanPath(dir).toStdString();
  return EnsureDirectory(path) ? path : std::string();
}

}  // namespace qf
