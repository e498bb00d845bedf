#include "platform/folder_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <system_error>

#include "platform/file_read.hpp"

namespace torvane::platform {

namespace {

constexpr std::int64_t kRacyWindowNs = 2'000'000'000;

std::int64_t ns_of(const struct timespec& t) { return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }

FileStamp stamp_from(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
          static_cast<std::uint64_t>(st.st_size), ns_of(st.st_mtim), ns_of(st.st_ctim)};
}

}  // namespace

bool changed_recently(const FileStamp& stamp, std::int64_t now_ns) {
  return now_ns - stamp.modified_ns < kRacyWindowNs || now_ns - stamp.changed_ns < kRacyWindowNs;
}

std::int64_t wall_clock_ns() {
  struct timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return ns_of(now);
}

std::optional<FileStamp> stamp_of(const std::filesystem::path& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return stamp_from(st);
}

EntryType resolved_type(const std::filesystem::path& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return EntryType::Other;
  if (S_ISDIR(st.st_mode)) return EntryType::Folder;
  if (S_ISREG(st.st_mode)) return EntryType::File;
  return EntryType::Other;
}

bool list_folder(const std::filesystem::path& folder,
                 const std::function<void(std::string_view name, EntryType type)>& visit) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return false;
  bool whole = true;
  for (;;) {
    errno = 0;
    struct dirent* entry = ::readdir(dir);
    if (!entry) {
      whole = errno == 0;
      break;
    }
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    EntryType type = EntryType::Other;
    switch (entry->d_type) {
      case DT_DIR: type = EntryType::Folder; break;
      case DT_REG: type = EntryType::File; break;
      case DT_LNK:
      case DT_UNKNOWN: {
        // A file system that reports no type: ask once whether it is a link;
        // anything else keeps its type for as long as the entry exists.
        struct stat st{};
        if (entry->d_type == DT_UNKNOWN && ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            !S_ISLNK(st.st_mode)) {
          type = S_ISDIR(st.st_mode) ? EntryType::Folder : S_ISREG(st.st_mode) ? EntryType::File : EntryType::Other;
        } else {
          type = EntryType::Link;
        }
        break;
      }
      default: break;
    }
    visit(name, type);
  }
  ::closedir(dir);
  return whole;
}

OpenFolder::OpenFolder(const std::filesystem::path& folder)
    : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

OpenFolder::~OpenFolder() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<FileStamp> OpenFolder::stamp_of(const std::string& name) const {
  struct stat st{};
  if (fd_ < 0 || ::fstatat(fd_, name.c_str(), &st, 0) != 0) return std::nullopt;
  return stamp_from(st);
}

char* ReadBuffer::reserve_more(std::size_t n) {
  if (capacity_ - size_ < n) {
    std::size_t capacity = std::max(size_ + n, capacity_ * 2);
    auto grown = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_);
    data_ = std::move(grown);
    capacity_ = capacity;
  }
  return data_.get() + size_;
}

OpenFolder::Read OpenFolder::read_file(const std::string& name, ReadBuffer& buffer, FileStamp& stamp,
                                       std::string& error) const {
  buffer.size_ = 0;
  if (fd_ < 0) {
    error = std::generic_category().message(EBADF);
    return Read::Failed;
  }
  // Only a regular file is read; a named pipe or a device fails at once.
  auto opened = open_regular_file_if_exists(name, LastLink::Follow, fd_);
  if (!opened || !*opened) {
    error = opened ? std::generic_category().message(ENOENT) : opened.error();
    return Read::Failed;
  }
  const int fd = (*opened)->fd();
  struct stat st{};
  if (::fstat(fd, &st) != 0) {
    error = std::generic_category().message(errno);
    return Read::Failed;
  }
  stamp = stamp_from(st);
  // One read for a file whose size is known (the extra byte sees the end); a
  // file that grows meanwhile is read on to its end.
  std::size_t want = static_cast<std::size_t>(st.st_size) + 1;
  Read outcome = Read::Whole;
  for (;;) {
    char* room = buffer.reserve_more(want);
    ssize_t n = ::read(fd, room, buffer.capacity_ - buffer.size_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::generic_category().message(errno);
      outcome = Read::Partial;
      break;
    }
    if (n == 0) break;
    buffer.size_ += static_cast<std::size_t>(n);
    want = 64 * 1024;
  }
  return outcome;
}

}  // namespace torvane::platform
