#include "platform/file_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/errno_text.hpp"

namespace torvane::platform {

namespace fs = std::filesystem;

namespace {

int open_reading(const fs::path& path, int extra_flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | extra_flags);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Appends up to max_bytes bytes (until the end of the file); 0 or errno.
int read_into(int fd, std::size_t max_bytes, std::string& out) {
  char buffer[16384];
  std::size_t total = 0;
  while (total < max_bytes) {
    std::size_t want = std::min(sizeof buffer, max_bytes - total);
    ssize_t n = ::read(fd, buffer, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
    total += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

Result<std::optional<EntryInfo>> inspect_without_following(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::optional<EntryInfo>();
    return err(errno_text(errno));
  }
  return std::optional<EntryInfo>(EntryInfo{S_ISLNK(st.st_mode), static_cast<std::uint64_t>(st.st_size)});
}

std::optional<ReadFailure> read_file_prefix_without_following(const fs::path& path, std::size_t max_bytes,
                                                              std::string& out) {
  int fd = open_reading(path, O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return ReadFailure{ReadFailure::Step::Open, errno_text(errno)};
  int e = read_into(fd, max_bytes, out);
  ::close(fd);
  if (e) return ReadFailure{ReadFailure::Step::Read, errno_text(e)};
  return std::nullopt;
}

Result<std::optional<std::string>> read_file_if_exists(const fs::path& path) {
  int fd = open_reading(path, 0);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return err(errno_text(errno));
  }
  std::string out;
  int e = read_into(fd, static_cast<std::size_t>(-1), out);
  ::close(fd);
  if (e) return err(errno_text(e));
  return std::optional<std::string>(std::move(out));
}

}  // namespace torvane::platform
