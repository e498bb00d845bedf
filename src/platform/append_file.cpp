#include "platform/append_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "platform/errno_text.hpp"

namespace torvane::platform {

namespace {

int open_retrying(const std::filesystem::path& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Whether the file is empty or ends with a line feed; true when that cannot
// be read (a file opened for writing only).
bool ends_a_line(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size == 0) return true;
  char last = '\n';
  return ::pread(fd, &last, 1, st.st_size - 1) != 1 || last == '\n';
}

// Bytes of the file from start up to end.
struct Span {
  off_t start;
  off_t end;
};

// Cuts the file back to the span's start when the span is still its end.
void cut_off_if_last(int fd, const Span& span) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size != span.end) return;
  while (::ftruncate(fd, span.start) != 0 && errno == EINTR) {}
}

}  // namespace

Result<AppendFile> AppendFile::open_existing(const std::filesystem::path& path) {
  // Read access lets an append see whether the file's last line is complete.
  int fd = open_retrying(path, O_RDWR);
  if (fd < 0 && errno == EACCES) fd = open_retrying(path, O_WRONLY);
  if (fd < 0) return err(errno_text(errno));
  return AppendFile(FileHandle(fd));
}

Status write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return err(errno_text(errno));
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Status AppendFile::append(std::string_view data) {
  // A last line without a line feed (a writer that crashed mid-line) is
  // closed first, so the new data never glues onto it.
  std::string closed;
  if (!data.empty() && !ends_a_line(file_.fd())) {
    closed.reserve(data.size() + 1);
    closed.push_back('\n');
    closed.append(data);
    data = closed;
  }
  // A regular file takes the whole buffer in one write. When a short write
  // (a full disk) cannot be completed, the bytes this append wrote are cut
  // off again, so no partial line stays for the next append to glue onto;
  // only while they are the file's end, since another writer's line may
  // follow them.
  std::optional<Span> ours;
  bool contiguous = true;
  while (!data.empty()) {
    ssize_t n = ::write(file_.fd(), data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Status failed = err(errno_text(n < 0 ? errno : EIO));
      if (ours && contiguous) cut_off_if_last(file_.fd(), *ours);
      return failed;
    }
    // With O_APPEND the offset ends where this write's bytes end.
    const off_t end = ::lseek(file_.fd(), 0, SEEK_CUR);
    if (end < 0) {
      contiguous = false;
    } else if (!ours) {
      ours = Span{end - n, end};
    } else if (end - n == ours->end) {
      ours->end = end;
    } else {
      contiguous = false;  // another writer's bytes came in between
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace torvane::platform
