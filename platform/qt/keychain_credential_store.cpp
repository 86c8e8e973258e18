// The keychain-backed credential store with its owner-only file fallback.
#include "platform/qt/keychain_credential_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <qt6keychain/keychain.h>

#include "platform/log.h"
#include "platform/qt/qt_frame_host.h"

namespace qf {

namespace {
// Keeps file names to a safe alphabet whatever the caller passes.
std::string SafeName(const std::string& name) {
  std::string out;
  for (char c : name) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
    out += ok ? c : '_';
  }
  if (out.empty() || out[0] == '.') out.insert(out.begin(), '_');
  return out;
}

struct JobResult {
  bool done = false;
  QKeychain::Error error = QKeychain::OtherError;
  QString text;
};

// Runs a keychain job to its end (or the time limit) without letting a frame run meanwhile.
template <typename Job>
std::shared_ptr<JobResult> RunJob(Job* job, int timeoutMs) {
  auto result = std::make_shared<JobResult>();
  QEventLoop loop;
  QPointer<QEventLoop> waiting(&loop);
  job->setAutoDelete(true);  // a job that outlives the time limit cleans up after itself
  QObject::connect(job, &QKeychain::Job::finished, [result, waiting](QKeychain::Job* j) {
    result->done = true;
    result->error = j->error();
    if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(j)) result->text = read->textData();
    if (waiting) waiting->quit();
  });
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  QtFrameHost::FrameHold hold;
  job->start();
  if (!result->done) loop.exec(QEventLoop::ExcludeUserInputEvents);
  return result;
}
}  // namespace

KeychainCredentialStore::KeychainCredentialStore(std::string service, std::string fallbackDirectory, Log* log,
                                                 bool useKeychain, int timeoutMs)
    : service_(std::move(service)),
      dir_(std::move(fallbackDirectory)),
      log_(log),
      useKeychain_(useKeychain),
      timeoutMs_(timeoutMs) {}

std::string KeychainCredentialStore::FallbackPath(const std::string& name) const {
  return dir_ + "/" + SafeName(name) + ".key";
}

std::optional<std::string> KeychainCredentialStore::Get(const std::string& name) {
  // A key that once fell back to the file stays there, so later runs find the same key.
  if (auto fromFile = FileRead(name)) return fromFile;
  if (!useKeychain_) return std::nullopt;
  std::string secret;
  if (KeychainRead(name, &secret) == Outcome::Ok) return secret;
  return std::nullopt;
}

bool KeychainCredentialStore::Put(const std::string& name, const std::string& secret) {
  if (useKeychain_ && !FileRead(name) && KeychainWrite(name, secret)) return true;
  return FileWrite(name, secret);
}

KeychainCredentialStore::Outcome KeychainCredentialStore::KeychainRead(const std::string& name, std::string* secret) {
  auto* job = new QKeychain::ReadPasswordJob(QString::fromStdString(service_));
  job->setKey(QString::fromStdString(name));
  auto result = RunJob(job, timeoutMs_);
  if (result->done && result->error == QKeychain::NoError) {
    *secret = result->text.toStdString();
    return Outcome::Ok;
  }
  if (result->done && result->error == QKeychain::EntryNotFound) return Outcome::NotFound;
  FallBackToFile();
  return Outcome::Failed;
}

bool KeychainCredentialStore::KeychainWrite(const std::string& name, const std::string& secret) {
  auto* job = new QKeychain::WritePasswordJob(QString::fromStdString(service_));
  job->setKey(QString::fromStdString(name));
  job->setTextData(QString::fromStdString(secret));
  auto result = RunJob(job, timeoutMs_);
  if (result->done && result->error == QKeychain::NoError) return true;
  FallBackToFile();
  return false;
}

void KeychainCredentialStore::FallBackToFile() {
  useKeychain_ = false;
  if (log_) log_->Debug("系统钥匙串不可用，改用数据目录中的密钥文件");
}

std::optional<std::string> KeychainCredentialStore::FileRead(const std::string& name) const {
  const std::string path = FallbackPath(name);
  // Never waits: a FIFO or device put in the key file's place is no key (and is replaced).
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string out;
  char buf[512];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, std::size_t(n));
    if (out.size() > std::size_t{64} * 1024) {  // a key file is tiny; anything this large is not ours
      ::close(fd);
      return std::nullopt;
    }
  }
  ::close(fd);
  return out;
}

bool KeychainCredentialStore::FileWrite(const std::string& name, const std::string& secret) {
  const std::string path = FallbackPath(name);
  const std::string tmp = path + ".tmp";
  // Created owner-only from the first byte; then moved over the old file in one step.
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (log_) log_->Error("无法写入密钥文件：" + path);
    return false;
  }
  ::fchmod(fd, 0600);  // an old temp file may have had other bits
  std::size_t written = 0;
  bool ok = true;
  while (written < secret.size()) {
    const ssize_t n = ::write(fd, secret.data() + written, secret.size() - written);
    if (n <= 0) {
      ok = false;
      break;
    }
    written += std::size_t(n);
  }
  ok = ok && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(tmp.c_str());
    if (log_) log_->Error("无法写入密钥文件：" + path);
  }
  return ok;
}

}  // namespace qf
