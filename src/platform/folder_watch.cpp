#include "platform/folder_watch.hpp"

#include <sys/inotify.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace torvane::platform {

namespace {

constexpr std::uint32_t kEntryChanges = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB;
constexpr std::uint32_t kNameChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr std::uint32_t kGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;

// File systems shared between machines: a change made on another machine
// raises no report here.
bool reports_only_local_changes(const std::filesystem::path& folder) {
  struct statfs fs {};
  if (::statfs(folder.c_str(), &fs) != 0) return true;
  static constexpr std::uint32_t kShared[] = {
      0x6969,      // NFS
      0x517B,      // SMB
      0xFF534D42,  // CIFS
      0xFE534D42,  // SMB2
      0x65735546,  // FUSE
      0x01021997,  // 9P
      0x00C36400,  // Ceph
      0x5346414F,  // AFS
      0x6B414653,  // kAFS
      0x73757245,  // Coda
      0x564C,      // NCP
      0x47504653,  // GPFS
      0x0BD00BD0,  // Lustre
  };
  auto type = static_cast<std::uint32_t>(fs.f_type);
  return std::find(std::begin(kShared), std::end(kShared), type) != std::end(kShared);
}

}  // namespace

FolderWatch::FolderWatch(WatchLimits limits) : limits_(limits) {
  if (limits_.enabled) fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
}

FolderWatch::~FolderWatch() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<int> FolderWatch::add(const std::filesystem::path& folder) {
  if (fd_ < 0 || (limits_.watches > 0 && added_ >= limits_.watches)) return std::nullopt;
  if (reports_only_local_changes(folder)) return std::nullopt;
  int watch = ::inotify_add_watch(
      fd_, folder.c_str(), kEntryChanges | kNameChanges | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK);
  if (watch < 0) return std::nullopt;
  ++added_;
  return watch;
}

void FolderWatch::remove(int watch) {
  if (fd_ < 0) return;
  // A watch the system already ended (its folder deleted) is no longer counted either.
  ::inotify_rm_watch(fd_, watch);
  if (added_ > 0) --added_;
}

bool FolderWatch::drain(const std::function<void(const Event&)>& visit) {
  if (fd_ < 0) return true;
  // Everything queued is read before anything is handed over: after an
  // overflow no report counts, and handing over the ones before it would be
  // work for nothing.
  std::vector<char> queued;
  alignas(struct inotify_event) char buffer[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EAGAIN: the queue is empty
    queued.insert(queued.end(), buffer, buffer + n);
  }
  auto for_each_event = [&](auto&& take) {
    for (std::size_t at = 0; at + sizeof(struct inotify_event) <= queued.size();) {
      struct inotify_event raw;
      std::memcpy(&raw, queued.data() + at, sizeof raw);
      const char* name = queued.data() + at + sizeof raw;
      at += sizeof raw + raw.len;
      take(raw, std::string_view(name, raw.len > 0 ? ::strnlen(name, raw.len) : 0));
    }
  };
  std::size_t count = 0;
  bool whole = true;
  for_each_event([&](const struct inotify_event& raw, std::string_view) {
    if (raw.mask & IN_Q_OVERFLOW) whole = false;
    ++count;
  });
  // Past the narrower limit the queue counts as overflowed.
  if (!whole || (limits_.queued_events > 0 && count > limits_.queued_events)) return false;
  for_each_event([&](const struct inotify_event& raw, std::string_view name) {
    Event event;
    event.watch = raw.wd;
    if (raw.mask & kGone) {
      event.change = Change::Gone;
    } else if (name.empty()) {
      event.change = Change::Folder;
    } else {
      event.name = name;
      event.change = (raw.mask & kNameChanges) ? Change::Names : Change::Entry;
    }
    visit(event);
  });
  return true;
}

}  // namespace torvane::platform
