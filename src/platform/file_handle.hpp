#pragma once
// Files as the system sees them: an owned handle for passing to a child
// process, and an entry's own size.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>

#include "base/result.hpp"

namespace torvane::platform {

// An open file handle, closed when the object goes; never inherited by
// children unless handed to them explicitly.
class FileHandle {
 public:
  FileHandle() = default;
  // Takes over an open descriptor.
  explicit FileHandle(int fd) : fd_(fd) {}
  FileHandle(FileHandle&& other) noexcept;
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle();

  // Opens the file for appending, creating it (rw-r--r--) when missing. The
  // error is the system's text.
  static Result<FileHandle> open_for_append(const std::filesystem::path& path);

  // A second handle to the same open file. The error is the system's text.
  Result<FileHandle> duplicate() const;

  // The descriptor, or -1 for no file.
  int fd() const { return fd_; }

  // Hands the descriptor over to the caller, who closes it; -1 for no file.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

// The size of the entry name of the open folder itself, a symbolic link not
// followed; nothing when it cannot be read.
std::optional<std::uint64_t> entry_own_size(const FileHandle& folder, const std::filesystem::path& name);

}  // namespace torvane::platform
