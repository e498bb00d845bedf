#include "platform/file_read.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/errno_text.hpp"

namespace torvane::platform {

namespace fs = std::filesystem;

namespace {

constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// O_NONBLOCK lets the opening of a named pipe return at once; reads of a
// regular file never wait either way. O_NOCTTY keeps a terminal from becoming
// the process's own.
int open_without_waiting(int folder_fd, const fs::path& path, LastLink last_link) {
  int flags = kReadFlags;
  if (last_link == LastLink::Refuse) flags |= O_NOFOLLOW;
  int fd;
  do {
    fd = ::openat(folder_fd < 0 ? AT_FDCWD : folder_fd, path.c_str(), flags);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int openat2_beneath(int root_fd, const fs::path& relative, int flags) {
  struct open_how how {};
  how.flags = static_cast<std::uint64_t>(flags);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  constexpr int kTries = 16;
  long fd;
  int tries = 0;
  do {
    fd = ::syscall(SYS_openat2, root_fd, relative.c_str(), &how, sizeof how);
  } while (fd < 0 && (errno == EINTR || (errno == EAGAIN && ++tries < kTries)));
  return static_cast<int>(fd);
}

std::optional<fs::path> resolved(const fs::path& path) {
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (!real) return std::nullopt;
  return fs::path(real.get());
}

// Where relative leads, as a path below the root folder with every link
// resolved; nothing when it leads out or cannot be resolved.
std::optional<fs::path> resolved_below(int root_fd, const fs::path& relative) {
  const fs::path root_link = "/proc/self/fd/" + std::to_string(root_fd);
  auto root = resolved(root_link);
  auto target = resolved(root_link / relative);
  if (!root || !target) return std::nullopt;
  // Both are whole paths without links, so the relative path between them
  // starts with ".." exactly when the target lies outside.
  fs::path below = target->lexically_relative(*root);
  if (below.empty() || below == "." || *below.begin() == "..") return std::nullopt;
  return below;
}

// The kernel walks relative below the root descriptor and refuses (EXDEV) any
// step that would leave it, checking each step as it takes it. It refuses an
// absolute link too, even one that leads back inside: for that one the path
// is resolved by name, and the resolved path walked below the root again, so
// that what is opened still cannot lie outside whatever the path does
// meanwhile. Where openat2 does not exist (ENOSYS) nothing is opened: there
// is no walk of our own to fall back on. EAGAIN: a rename elsewhere raced a
// ".." step; try again.
int open_beneath(int root_fd, const fs::path& relative, int flags) {
  int fd = openat2_beneath(root_fd, relative, flags);
  if (fd >= 0 || errno != EXDEV) return fd;
  auto below = resolved_below(root_fd, relative);
  if (!below) {
    errno = EXDEV;
    return -1;
  }
  return openat2_beneath(root_fd, *below, flags);
}

// Whether a failed walk means the file is not there for the caller: missing,
// a component that is no folder, or a path that leads out or loops.
bool unresolved(int code) { return code == ENOENT || code == ENOTDIR || code == EXDEV || code == ELOOP; }

// The descriptor actually opened is what counts, whatever the path was when
// looked at.
Result<std::optional<FileHandle>> regular_file(FileHandle file) {
  struct stat st {};
  if (::fstat(file.fd(), &st) != 0) return err(errno_text(errno));
  if (S_ISDIR(st.st_mode)) return err(errno_text(EISDIR));
  if (!S_ISREG(st.st_mode)) return err(kNotARegularFile);
  return std::optional<FileHandle>(std::move(file));
}

}  // namespace

Result<std::optional<FileHandle>> open_regular_file_if_exists(const fs::path& path, LastLink last_link,
                                                              int folder_fd) {
  FileHandle file(open_without_waiting(folder_fd, path, last_link));
  if (file.fd() < 0) {
    if (errno == ENOENT) return std::optional<FileHandle>();
    return err(errno_text(errno));
  }
  return regular_file(std::move(file));
}

Result<FileHandle> open_regular_file(const fs::path& path, LastLink last_link) {
  auto file = open_regular_file_if_exists(path, last_link);
  if (!file) return err(file.error());
  if (!*file) return err(errno_text(ENOENT));
  return std::move(**file);
}

Result<std::optional<FileHandle>> open_regular_file_inside(const fs::path& folder, const fs::path& relative) {
  auto root = open_folder(folder);
  if (!root) return std::optional<FileHandle>();
  FileHandle file(open_beneath(root->fd(), relative, kReadFlags));
  if (file.fd() < 0) {
    if (unresolved(errno)) return std::optional<FileHandle>();
    return err(errno_text(errno));
  }
  return regular_file(std::move(file));
}

Result<FileHandle> open_folder(const fs::path& folder) {
  int fd;
  do {
    fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return err(errno_text(errno));
  return FileHandle(fd);
}

Result<FileHandle> open_folder_beneath(const FileHandle& root, const fs::path& relative) {
  int fd = open_beneath(root.fd(), relative, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return err(errno_text(errno));
  return FileHandle(fd);
}

Status read_at_most(const FileHandle& file, std::size_t max_bytes, std::string& out) {
  char buffer[16384];
  std::size_t total = 0;
  while (total < max_bytes) {
    std::size_t want = std::min(sizeof buffer, max_bytes - total);
    ssize_t n = ::read(file.fd(), buffer, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return err(errno_text(errno));
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
    total += static_cast<std::size_t>(n);
  }
  return {};
}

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
  auto file = open_regular_file(path, LastLink::Refuse);
  if (!file) return ReadFailure{ReadFailure::Step::Open, file.error()};
  if (auto read = read_at_most(*file, max_bytes, out); !read) return ReadFailure{ReadFailure::Step::Read, read.error()};
  return std::nullopt;
}

Result<std::optional<std::string>> read_file_if_exists(const fs::path& path) {
  auto file = open_regular_file_if_exists(path);
  if (!file) return err(file.error());
  if (!*file) return std::optional<std::string>();
  std::string out;
  if (auto read = read_at_most(**file, static_cast<std::size_t>(-1), out); !read) return err(read.error());
  return std::optional<std::string>(std::move(out));
}

}  // namespace torvane::platform
