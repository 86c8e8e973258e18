// Files in the per-user persistent data directory.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace qf {

// No file of the game comes near this size; a larger one is refused before it is read.
inline constexpr std::size_t kMaxFileBytes = std::size_t(16) << 20;

class Files {
 public:
  virtual ~Files() = default;
  virtual std::string DataDirectory() const = 0;
  virtual bool DirectoryExists(const std::string& path) const = 0;
  virtual bool CreateDirectory(const std::string& path) = 0;
  // Whether anything is there under the name, also a symbolic link whose target is missing.
  virtual bool Exists(const std::string& path) const = 0;
  // The whole of a regular file of at most kMaxFileBytes, or nothing with the reason in `error`
  // (when given): a directory, FIFO or device is refused at once without waiting on it, and so is
  // a larger file, before it is read.
  virtual std::optional<std::string> Read(const std::string& path, std::string* error) const = 0;
  // Replaces the file atomically: either the old content or the new one survives any crash. A
  // symbolic link is written through: its target is replaced, beside the target, and the link stays.
  // On failure returns false and fills `error`; the old file is untouched.
  virtual bool WriteAtomic(const std::string& path, const std::string& bytes, std::string* error) = 0;
  // Moves a file aside (used to keep an unreadable file for inspection).
  virtual bool Rename(const std::string& from, const std::string& to) = 0;
  // The names (not paths) in a directory; empty when it cannot be read.
  virtual std::vector<std::string> List(const std::string& directory) const = 0;
  virtual bool Remove(const std::string& path) = 0;
};

// POSIX implementation: temp file in the same directory, fsync, rename, fsync the directory.
class StdFiles final : public Files {
 public:
  explicit StdFiles(std::string dataDirectory) : dir_(std::move(dataDirectory)) {}
  std::string DataDirectory() const override { return dir_; }
  bool DirectoryExists(const std::string& path) const override;
  bool CreateDirectory(const std::string& path) override;
  bool Exists(const std::string& path) const override;
  std::optional<std::string> Read(const std::string& path, std::string* error) const override;
  bool WriteAtomic(const std::string& path, const std::string& bytes, std::string* error) override;
  bool Rename(const std::string& from, const std::string& to) override;
  std::vector<std::string> List(const std::string& directory) const override;
  bool Remove(const std::string& path) override;

 private:
  std::string dir_;
};

}  // namespace qf
