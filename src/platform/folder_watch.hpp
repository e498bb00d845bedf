#pragma once
// Being told of changes in folders instead of looking at them (inotify): a
// watched folder reports each entry written, created, deleted, moved in or
// out, or changed in its attributes, and its own deletion or move. The
// writing system call queues the report before it returns, whichever process
// makes the change, so a change made before a call is seen by a drain that
// follows it.
//
// What the reports cannot cover is the caller's to check otherwise: entries
// reached through symbolic links (their targets live elsewhere), files with
// more than one link (a change through another link is reported to that
// link's folder only), and everything once the queue overflowed.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace torvane::platform {

// Narrower limits than the system's, for tests of what happens when the
// system's are reached.
struct WatchLimits {
  bool enabled = true;            // false: as if no descriptor could be made
  std::size_t watches = 0;        // folders watched at most; 0: the system's limit
  std::size_t queued_events = 0;  // events a drain takes before it counts as an overflow; 0: the system's
};

class FolderWatch {
 public:
  explicit FolderWatch(WatchLimits limits = {});
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;
  ~FolderWatch();

  // Whether the descriptor was made; without it nothing is watched.
  bool is_open() const { return fd_ >= 0; }

  // Starts watching the folder (links followed). Nothing when it cannot be
  // watched: no descriptor, the limit of watches reached, not a folder, or a
  // file system that does not report changes made by other machines. A
  // folder already watched gives its existing number.
  std::optional<int> add(const std::filesystem::path& folder);

  // Stops watching; reports already queued for it may still come.
  void remove(int watch);

  enum class Change {
    Entry,   // the named entry's content or attributes changed
    Names,   // the named entry was created, deleted, or moved in or out
    Folder,  // the folder's own attributes changed
    Gone,    // the folder was deleted, moved or unmounted: the watch no longer speaks for its path
  };
  struct Event {
    int watch = -1;
    Change change = Change::Entry;
    std::string_view name;  // empty for Folder and Gone
  };

  // Hands every queued report to visit, without waiting. False when reports
  // were lost because the queue overflowed: then none can be relied on.
  bool drain(const std::function<void(const Event&)>& visit);

 private:
  int fd_ = -1;
  WatchLimits limits_;
  std::size_t added_ = 0;
};

}  // namespace torvane::platform
