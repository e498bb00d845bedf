#include "platform/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/crypto.hpp"
#include "platform/errno_text.hpp"
#include "platform/file_lock.hpp"

namespace torvane::platform {

namespace fs = std::filesystem;

namespace {

using Step = ReplaceFailure::Step;

ReplaceFailure failed(Step step, int code) { return ReplaceFailure{step, errno_text(code)}; }

// Closes the descriptor when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

int open_retrying(const fs::path& path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Writes every byte, sets the exact mode and flushes to disk; errno on failure.
int fill(int fd, std::string_view bytes, fs::perms mode) {
  if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) return errno;
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// Flushes the folder's entries, so that a rename in it survives a crash. File
// systems that cannot flush a folder (EINVAL) keep what they can.
int flush_folder(const fs::path& folder) {
  int fd = open_retrying(folder.empty() ? fs::path(".") : folder, O_RDONLY | O_DIRECTORY, 0);
  if (fd < 0) return errno;
  Fd guard(fd);
  if (::fsync(fd) != 0 && errno != EINVAL) return errno;
  return 0;
}

std::optional<ReplaceFailure> move_into_place(const fs::path& temp, const fs::path& target) {
  if (::rename(temp.c_str(), target.c_str()) != 0) return failed(Step::Store, errno);
  if (int e = flush_folder(target.parent_path())) return failed(Step::Store, e);
  return std::nullopt;
}

std::optional<ReplaceFailure> replace_through_unique(const fs::path& target, std::string_view bytes, fs::perms mode) {
  fs::path temp = temp_path_for(target, TempName::Unique);
  int fd = open_retrying(temp, O_WRONLY | O_CREAT | O_EXCL, static_cast<mode_t>(mode));
  if (fd < 0) return failed(Step::Write, errno);
  {
    Fd guard(fd);
    if (int e = fill(fd, bytes, mode)) return failed(Step::Write, e);
  }
  return move_into_place(temp, target);
}

// Whether the descriptor still names the file at the path (a writer that held
// the lock before us may have renamed it away).
bool still_at(int fd, const fs::path& path) {
  struct stat opened {};
  struct stat named {};
  if (::fstat(fd, &opened) != 0 || ::lstat(path.c_str(), &named) != 0) return false;
  return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

std::optional<ReplaceFailure> replace_through_shared(const fs::path& target, std::string_view bytes, fs::perms mode) {
  fs::path temp = temp_path_for(target, TempName::Shared);
  for (;;) {
    int fd = open_retrying(temp, O_WRONLY | O_CREAT, static_cast<mode_t>(mode));
    if (fd < 0) return failed(Step::Write, errno);
    Fd guard(fd);
    if (int e = lock_descriptor_exclusively(fd)) return failed(Step::Write, e);
    if (!still_at(fd, temp)) continue;
    // The lock is held until the descriptor closes, after the rename.
    while (::ftruncate(fd, 0) != 0) {
      if (errno != EINTR) return failed(Step::Write, errno);
    }
    if (int e = fill(fd, bytes, mode)) return failed(Step::Write, e);
    return move_into_place(temp, target);
  }
}

}  // namespace

fs::path temp_path_for(const fs::path& target, TempName temp_name) {
  fs::path temp = target;
  temp += temp_name == TempName::Unique ? "." + crypto::uuid_v4() + ".tmp" : std::string(".tmp");
  return temp;
}

std::optional<ReplaceFailure> replace_file_atomically(const fs::path& target, std::string_view bytes,
                                                      const ReplaceOptions& options) {
  return options.temp_name == TempName::Unique ? replace_through_unique(target, bytes, options.mode)
                                               : replace_through_shared(target, bytes, options.mode);
}

}  // namespace torvane::platform
