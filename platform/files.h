// Files in the per-user persistent data directory.
#pragma once

#include <optional>
#include <string>

namespace qf {

class Files {
 public:
  virtual ~Files() = default;
  virtual std::string DataDirectory() const = 0;
  virtual bool DirectoryExists(const std::string& path) const = 0;
  virtual bool CreateDirectory(const std::string& path) = 0;
  virtual bool Exists(const std::string& path) const = 0;
  // Whole file, or nothing when it cannot be read.
  virtual std::optional<std::string> Read(const std::string& path) const = 0;
  // Replaces the file atomically: either the old content or the new one survives any crash.
  // On failure returns false and fills `error`; the old file is untouched.
  virtual bool WriteAtomic(const std::string& path, const std::string& bytes, std::string* error) = 0;
  // Moves a file aside (used to keep an unreadable file for inspection).
  virtual bool Rename(const std::string& from, const std::string& to) = 0;
};

// POSIX implementation: temp file in the same directory, fsync, rename, fsync the directory.
class StdFiles final : public Files {
 public:
  explicit StdFiles(std::string dataDirectory) : dir_(std::move(dataDirectory)) {}
  std::string DataDirectory() const override { return dir_; }
  bool DirectoryExists(const std::string& path) const override;
  bool CreateDirectory(const std::string& path) override;
  bool Exists(const std::string& path) const override;
  std::optional<std::string> Read(const std::string& path) const override;
  bool WriteAtomic(const std::string& path, const std::string& bytes, std::string* error) override;
  bool Rename(const std::string& from, const std::string& to) override;

 private:
  std::string dir_;
};

}  // namespace qf
