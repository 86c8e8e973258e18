// POSIX file access with crash-safe replacement and reading that no special file can stall.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "platform/files.h"

namespace qf {

bool StdFiles::DirectoryExists(const std::string& path) const {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

bool StdFiles::CreateDirectory(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  return !ec;
}

bool StdFiles::Exists(const std::string& path) const {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

namespace {

bool Refuse(std::string* error, std::string reason) {
  if (error) *error = std::move(reason);
  return false;
}

// Why something that is there is not a file that can be read.
const char* NotAFile(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a directory, not a file";
  if (S_ISFIFO(mode)) return "it is a named pipe (FIFO), not a file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a file";
  if (S_ISSOCK(mode)) return "it is a socket, not a file";
  return "it is not a regular file";
}

std::string TooLarge(long long size) {
  return "it is too large (" + (size >= 0 ? std::to_string(size) + " bytes" : std::string("more")) +
         "; no file of the game is larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB)";
}

// The reason a path cannot be opened, told apart for a symbolic link whose target is missing.
std::string CannotOpen(const std::string& path, int err) {
  struct stat lst;
  if (err == ENOENT && ::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    std::error_code ec;
    const auto target = std::filesystem::read_symlink(path, ec);
    return "it is a symbolic link to " + (ec ? std::string("a file") : "\"" + target.string() + "\"") +
           ", which does not exist";
  }
  if (err == ELOOP) return "it is a symbolic link that leads round in a loop";
  return std::strerror(err);
}

}  // namespace

std::optional<std::string> StdFiles::Read(const std::string& path, std::string* error) const {
  // Looked at before it is opened: opening a FIFO would wait for a writer, a device may answer forever.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    Refuse(error, CannotOpen(path, errno));
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    Refuse(error, NotAFile(st.st_mode));
    return std::nullopt;
  }
  if (std::uintmax_t(st.st_size) > kMaxFileBytes) {
    Refuse(error, TooLarge(st.st_size));
    return std::nullopt;
  }
  // Non-blocking, in case the name was swapped for a FIFO between the look and the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    Refuse(error, CannotOpen(path, errno));
    return std::nullopt;
  }
  std::string out;
  auto fail = [&](std::string reason) -> std::optional<std::string> {
    ::close(fd);
    Refuse(error, std::move(reason));
    return std::nullopt;
  };
  if (::fstat(fd, &st) != 0) return fail(std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return fail(NotAFile(st.st_mode));
  out.reserve(std::size_t(std::min<std::uintmax_t>(std::uintmax_t(st.st_size), kMaxFileBytes)));
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(std::strerror(errno));
    }
    if (n == 0) break;
    if (out.size() + std::size_t(n) > kMaxFileBytes) return fail(TooLarge(-1));  // it grew while being read
    out.append(buf, std::size_t(n));
  }
  ::close(fd);
  return out;
}

std::vector<std::string> StdFiles::List(const std::string& directory) const {
  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  return names;
}

bool StdFiles::Remove(const std::string& path) { return ::unlink(path.c_str()) == 0; }

namespace {

// The file that `path` finally names: symbolic links are followed (a relative target from the
// link's own folder), so that replacing it keeps the link and lands on the player's real file.
std::optional<std::string> FinalTarget(const std::string& path, std::string* error) {
  std::filesystem::path p(path);
  for (int hops = 0; hops < 40; ++hops) {
    struct stat lst;
    if (::lstat(p.c_str(), &lst) != 0 || !S_ISLNK(lst.st_mode)) return p.string();
    std::error_code ec;
    std::filesystem::path target = std::filesystem::read_symlink(p, ec);
    if (ec) {
      Refuse(error, "read the symbolic link: " + ec.message());
      return std::nullopt;
    }
    p = target.is_absolute() ? target : p.parent_path() / target;
  }
  Refuse(error, "it is a symbolic link that leads round in a loop");
  return std::nullopt;
}

}  // namespace

bool StdFiles::WriteAtomic(const std::string& path, const std::string& bytes, std::string* error) {
  auto fail = [&](const char* what) {
    if (error) {
      error->assign(what);
      error->append(": ");
      error->append(std::strerror(errno));
    }
    return false;
  };
  const auto finalTarget = FinalTarget(path, error);
  if (!finalTarget) return false;
  const std::string& file = *finalTarget;
  const std::filesystem::path target(file);
  const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : ".";
  std::string name = ".";
  name.append(target.filename().string());
  name.append(".tmpXXXXXX");
  std::string tmp = (dir / name).string();
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) return fail("create temporary file");
  ::fchmod(fd, 0600);
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      errno = e;
      return fail("write");
    }
    p += n;
    left -= std::size_t(n);
  }
  if (::fsync(fd) != 0) {
    int e = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    errno = e;
    return fail("fsync");
  }
  if (::close(fd) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    errno = e;
    return fail("close");
  }
  if (::rename(tmp.c_str(), file.c_str()) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    errno = e;
    return fail("rename");
  }
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

bool StdFiles::Rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace qf
