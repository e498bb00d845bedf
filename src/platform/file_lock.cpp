#include "platform/file_lock.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/errno_text.hpp"

namespace torvane::platform {

namespace {

// Opens the file for reading and writing, creating it when missing with
// exactly the given mode (the umask would otherwise narrow it, even to a mode
// its owner cannot open again for writing); an existing file keeps its mode.
int open_or_create(const std::filesystem::path& path, mode_t mode) {
  constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_CLOEXEC;
  for (;;) {
    int fd = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, mode);
    if (fd >= 0) {
      if (::fchmod(fd, mode) == 0) return fd;
      int e = errno;
      ::close(fd);
      errno = e;
      return -1;
    }
    if (errno == EINTR) continue;
    if (errno != EEXIST) return -1;
    fd = ::open(path.c_str(), kFlags);
    // Deleted in between: create it after all.
    if (fd >= 0 || (errno != ENOENT && errno != EINTR)) return fd;
  }
}

}  // namespace

int lock_descriptor_exclusively(int fd) {
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  whole.l_start = 0;
  whole.l_len = 0;  // to the end of the file, however far it grows
  while (::fcntl(fd, F_OFD_SETLKW, &whole) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

Result<ExclusiveFileLock> ExclusiveFileLock::acquire(const std::filesystem::path& path, Failure* failure,
                                                     std::filesystem::perms mode) {
  int fd = open_or_create(path, static_cast<mode_t>(mode));
  if (fd < 0) {
    if (failure) *failure = Failure::Open;
    return err(errno_text(errno));
  }
  if (int e = lock_descriptor_exclusively(fd)) {
    ::close(fd);
    if (failure) *failure = Failure::Lock;
    return err(errno_text(e));
  }
  return ExclusiveFileLock(fd);
}

ExclusiveFileLock::ExclusiveFileLock(ExclusiveFileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

ExclusiveFileLock& ExclusiveFileLock::operator=(ExclusiveFileLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

ExclusiveFileLock::~ExclusiveFileLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace torvane::platform
