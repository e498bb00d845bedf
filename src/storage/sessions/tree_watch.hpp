#pragma once
// The events that keep the picture of the sessions folder true without
// looking at it: each folder of the picture is watched from before it is
// first listed, so every change after a look at it is reported, by the store
// itself or by any other process. Taking in the events marks what changed: a
// file named by one is read again, a folder whose names changed is listed
// again, and a sub-folder created, deleted or moved over is pictured anew.
//
// Events cannot vouch for everything; stamps keep deciding there: folders
// reached through a symbolic link, files that are links or had more than one
// link when read, folders that could not be watched (no descriptor, the limit
// of watches reached, a file system shared with other machines), and, after
// the queue overflowed, everything once, until it is watched anew.
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "platform/folder_files.hpp"
#include "platform/folder_watch.hpp"

namespace torvane::storage {

struct TreeFolder;
struct TreeEntry;

class TreeWatch {
 public:
  explicit TreeWatch(platform::WatchLimits limits) : limits_(limits) {}
  TreeWatch(const TreeWatch&) = delete;
  TreeWatch& operator=(const TreeWatch&) = delete;

  // Starts watching the folder, before it is looked at; false when events
  // cannot vouch for it (it is then tried again after its next listing).
  bool watch(TreeFolder& folder);

  // Stops watching the folder: its listing and its files are vouched for by
  // stamps until it is watched anew.
  void forget(TreeFolder& folder);

  // Takes in every event reported since the last call.
  void take_events();

  // The epoch a file just looked at records (see CachedFile): its folder's
  // while events report every change to it, else 0.
  static std::uint32_t epoch_for(const TreeFolder& folder, const TreeEntry& entry, const platform::FileStamp& stamp);

 private:
  platform::WatchLimits limits_;
  std::unique_ptr<platform::FolderWatch> events_;  // made with the first watch
  std::unordered_map<int, TreeFolder*> folders_;   // by watch
  std::uint32_t last_epoch_ = 0;
};

}  // namespace torvane::storage
