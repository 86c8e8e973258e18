// Appends analytics events as JSON lines.
#include "platform/qt/jsonl_analytics.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>
#include <QJsonDocument>
#include <QJsonObject>

#include "platform/clock.h"
#include "platform/log.h"

namespace qf {

// Turns each analytics event into one compact JSON object appended as a line to a file. Send
// builds the whole object first, then opens the file for that one write; the QFile closes it on
// leaving scope.
JsonLinesAnalytics::JsonLinesAnalytics(std::string dataDirectory, const Clock* clock, Log* log)
    : path_(std::move(dataDirectory) + "/analytics.jsonl"), clock_(clock), log_(log) {}

void JsonLinesAnalytics::Send(const std::string& event,
                              const std::vector<std::pair<std::string, AnalyticsValue>>& values) {
  QJsonObject members;
  for (const auto& [name, value] : values) {
    const QString key = QString::fromStdString(name);
    if (const auto* i = std::get_if<std::int64_t>(&value)) {
      members.insert(key, qint64(*i));
    } else if (const auto* d = std::get_if<double>(&value)) {
      members.insert(key, *d);
    } else {
      members.insert(key, QString::fromStdString(std::get<std::string>(value)));
    }
  }
  QJsonObject line;
  line.insert(QStringLiteral("event"), QString::fromStdString(event));
  if (clock_) line.insert(QStringLiteral("time"), qint64(clock_->NowUnixSeconds()));
  line.insert(QStringLiteral("values"), members);

  // Opened without waiting: a FIFO in the file's place would hold the game (a new game or a load
  // sends an event) until something read it. Only a regular file is written.
  const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const std::string why = fd < 0 ? std::strerror(errno) : "it is not a regular file";
    if (fd >= 0) ::close(fd);
    if (log_) log_->Error("无法写入 analytics.jsonl：" + why);
    return;
  }
  QFile file;
  if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    if (log_) log_->Error("无法写入 analytics.jsonl：" + file.errorString().toStdString());
    return;
  }
  file.write(QJsonDocument(line).toJson(QJsonDocument::Compact));
  file.write("\n");
}

}  // namespace qf
