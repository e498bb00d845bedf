#pragma once
// Exclusive whole-file locks that serialise threads and processes alike. They
// are open-file-description locks: each opened handle is its own owner, so two
// threads of one process exclude each other as two processes do, and the lock
// ends when its handle is closed (or its process ends).
#include <filesystem>
#include <string>

#include "base/result.hpp"

namespace torvane::platform {

class ExclusiveFileLock {
 public:
  enum class Failure {
    Open,  // the lock file could not be opened or created (a symbolic link is refused)
    Lock,  // the lock could not be taken
  };

  // Opens the file for reading and writing (created empty with the given
  // permission bits when missing, never truncated, a symbolic link refused)
  // and waits, without a time limit, for the exclusive lock over all of it.
  // On failure, `failure` (when given) says which step failed; the error is
  // the system's text.
  static Result<ExclusiveFileLock> acquire(const std::filesystem::path& path, Failure* failure = nullptr,
                                           std::filesystem::perms mode = std::filesystem::perms::owner_read |
                                                                         std::filesystem::perms::owner_write);

  ExclusiveFileLock(ExclusiveFileLock&& other) noexcept;
  ExclusiveFileLock& operator=(ExclusiveFileLock&& other) noexcept;
  ExclusiveFileLock(const ExclusiveFileLock&) = delete;
  ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;
  // Closing the handle releases the lock.
  ~ExclusiveFileLock();

 private:
  explicit ExclusiveFileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Waits for an exclusive lock over the whole of an open descriptor's file;
// 0 or the errno value. For the platform's own files (atomic_file.cpp).
int lock_descriptor_exclusively(int fd);

}  // namespace torvane::platform
