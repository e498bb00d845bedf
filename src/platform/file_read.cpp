#include "platform/file_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/errno_text.hpp"

namespace torvane::platform {

namespace fs = std::filesystem;

namespace {

// O_NONBLOCK lets the opening of a named pipe return at once; reads of a
// regular file never wait either way. O_NOCTTY keeps a terminal from becoming
// the process's own.
int open_without_waiting(int folder_fd, const fs::path& path, LastLink last_link) {
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  if (last_link == LastLink::Refuse) flags |= O_NOFOLLOW;
  int fd;
  do {
    fd = ::openat(folder_fd < 0 ? AT_FDCWD : folder_fd, path.c_str(), flags);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

std::optional<fs::path> resolved(const fs::path& path) {
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (!real) return std::nullopt;
  return fs::path(real.get());
}

// Whether path lies below folder, comparing whole components.
bool lies_below(const fs::path& folder, const fs::path& path) {
  auto [folder_end, path_at] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return folder_end == folder.end() && path_at != path.end();
}

}  // namespace

Result<std::optional<FileHandle>> open_regular_file_if_exists(const fs::path& path, LastLink last_link,
                                                              int folder_fd) {
  FileHandle file(open_without_waiting(folder_fd, path, last_link));
  if (file.fd() < 0) {
    if (errno == ENOENT) return std::optional<FileHandle>();
    return err(errno_text(errno));
  }
  struct stat st {};
  if (::fstat(file.fd(), &st) != 0) return err(errno_text(errno));
  if (S_ISDIR(st.st_mode)) return err(errno_text(EISDIR));
  if (!S_ISREG(st.st_mode)) return err(kNotARegularFile);
  return std::optional<FileHandle>(std::move(file));
}

Result<FileHandle> open_regular_file(const fs::path& path, LastLink last_link) {
  auto file = open_regular_file_if_exists(path, last_link);
  if (!file) return err(file.error());
  if (!*file) return err(errno_text(ENOENT));
  return std::move(**file);
}

Result<std::optional<FileHandle>> open_regular_file_inside(const fs::path& folder, const fs::path& relative) {
  auto real_folder = resolved(folder);
  auto real_file = resolved(folder / relative);
  if (!real_folder || !real_file || !lies_below(*real_folder, *real_file)) return std::optional<FileHandle>();
  // The resolved path holds no links; one that appears meanwhile is refused.
  return open_regular_file_if_exists(*real_file, LastLink::Refuse);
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
