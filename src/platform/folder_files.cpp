/*
 * Lists folders, takes stamps of files and reads files piece by piece. Both forms of list_folder
 * open a descriptor of their own and pass it to one shared loop, which closes it. Stamps are all
 * built by stamp_from, so one taken by path, one taken by name in an open folder and one taken
 * from an open file can be compared with each other. Whether a stamp can be relied on is a
 * separate question, answered by changed_recently with a time from wall_clock_ns.
 */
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

namespace torvane::platform {

namespace {

constexpr std::int64_t kRacyWindowNs = 2'000'000'000;

std::int64_t ns_of(const struct timespec& t) { return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }

FileStamp stamp_from(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev),
          static_cast<std::uint64_t>(st.st_ino),
          static_cast<std::uint64_t>(st.st_size),
          ns_of(st.st_mtim),
          ns_of(st.st_ctim),
          static_cast<std::uint64_t>(st.st_nlink)};
}

}  // namespace

bool changed_recently(const FileStamp& stamp, std::int64_t now_ns) {
  // With now at 10 s, a time of 8 s is old enough (the difference equals the window) and 8.5 s is
  // not; a time ahead of now gives a negative difference and counts as recent. The change time is
  // tested too because a program can set the modification time back.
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

namespace {

// Lists the folder open as fd, which it takes over.
bool list_open_folder(int fd, const std::function<void(std::string_view name, EntryType type)>& visit) {
  if (fd < 0) return false;
  // On success the stream owns fd and closedir closes it; only after a failure must it be closed
  // here.
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return false;
  }
  bool whole = true;
  for (;;) {
    // readdir returns null both at the end and on an error, and only errno tells them apart, so
    // whatever visit or fstatat left there is cleared first.
    errno = 0;
    struct dirent* entry = ::readdir(dir);
    if (!entry) {
      whole = errno == 0;
      break;
    }
    // Points into the entry, which the next readdir may overwrite: visit must copy a name it wants
    // to keep.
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

}  // namespace

bool list_folder(const std::filesystem::path& folder,
                 const std::function<void(std::string_view name, EntryType type)>& visit) {
  return list_open_folder(::open(folder.c_str(), O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC), visit);
}

bool list_folder(const FileHandle& folder, const std::function<void(std::string_view name, EntryType type)>& visit) {
  // Opening "." gives a new descriptor with its own position, so the caller's stays open and each
  // listing starts at the beginning.
  return list_open_folder(::openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC), visit);
}

OpenFolder::OpenFolder(const std::filesystem::path& folder)
    : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

OpenFolder::~OpenFolder() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<FileStamp> OpenFolder::stamp_of(const char* name) const {
  struct stat st{};
  if (fd_ < 0 || ::fstatat(fd_, name, &st, 0) != 0) return std::nullopt;
  return stamp_from(st);
}

OpenFolder::Read OpenFolder::read_file(const char* name, std::span<char> buffer, FileStamp& stamp,
                                       const std::function<bool(std::string_view)>& take) const {
  int fd = fd_ < 0 ? -1 : ::openat(fd_, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Read::Failed;
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Read::Failed;
  }
  // Taken before the first read, so that a write during the reading can show as a difference from
  // a later stamp.
  stamp = stamp_from(st);
  Read outcome = Read::Whole;
  for (;;) {
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      outcome = Read::Partial;
      break;
    }
    // A stop asked for by take still counts as Whole. buffer must not be empty, since a read of 0
    // bytes means the end here.
    if (n == 0 || !take(std::string_view(buffer.data(), static_cast<std::size_t>(n)))) break;
  }
  ::close(fd);
  return outcome;
}

}  // namespace torvane::platform
