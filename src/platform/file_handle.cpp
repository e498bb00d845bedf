/*
 * Manages ownership of POSIX descriptors, with -1 meaning none: a move leaves -1 behind, so the
 * source's destructor closes nothing.
 */
#include "platform/file_handle.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/process.hpp"

namespace torvane::platform {

FileHandle::FileHandle(FileHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  // Unchecked, a self-move would close the descriptor and then keep its stale number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileHandle::~FileHandle() {
  if (fd_ >= 0) ::close(fd_);
}

Result<FileHandle> FileHandle::open_for_append(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return err(process::os_error_text(errno));
  return FileHandle(fd);
}

Result<FileHandle> FileHandle::duplicate() const {
  // Plain dup would clear close-on-exec on the copy. Both descriptors share one file offset and
  // the append flag.
  int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return err(process::os_error_text(errno));
  return FileHandle(fd);
}

std::optional<std::uint64_t> entry_own_size(const FileHandle& folder, const std::filesystem::path& name) {
  struct stat st {};
  // For a symbolic link the size is its target path's length: a link to "a/bc" gives 4.
  if (::fstatat(folder.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace torvane::platform
