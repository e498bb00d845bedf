#include "storage/sessions/tree_watch.hpp"

#include <string_view>
#include <vector>

#include "storage/sessions/cached_file.hpp"
#include "storage/sessions/session_tree.hpp"

namespace torvane::storage {

namespace {

using Change = platform::FolderWatch::Change;

// Finds the entries events name. A folder that many events name gets a
// table of its names, made once per batch of events.
class EntryFinder {
 public:
  TreeEntry* find(TreeFolder& folder, std::string_view name) {
    auto& seen = seen_[&folder];
    if (++seen.events > kScanned && seen.positions.empty()) {
      seen.positions.reserve(folder.entries.size());
      for (std::uint32_t i = 0; i < folder.entries.size(); ++i)
        seen.positions.emplace(folder.name(folder.entries[i]), i);
    }
    if (seen.events > kScanned) {
      auto it = seen.positions.find(name);
      return it == seen.positions.end() ? nullptr : &folder.entries[it->second];
    }
    for (auto& entry : folder.entries)
      if (folder.name(entry) == name) return &entry;
    return nullptr;
  }

 private:
  static constexpr int kScanned = 4;
  struct Seen {
    int events = 0;
    std::unordered_map<std::string_view, std::uint32_t> positions;
  };
  std::unordered_map<const TreeFolder*, Seen> seen_;
};

// A file whose recorded id the folder's table may not hold; a table that
// would have more of them than files is made anew instead.
void note_unrecorded(TreeFolder& folder, std::uint32_t position) {
  if (folder.recorded_epoch == 0) return;
  if (folder.unrecorded.size() >= folder.entries.size()) {
    folder.recorded_epoch = 0;
    folder.unrecorded.clear();
    return;
  }
  folder.unrecorded.push_back(position);
}

}  // namespace

bool TreeWatch::watch(TreeFolder& folder) {
  if (!events_) events_ = std::make_unique<platform::FolderWatch>(limits_);
  auto watch = events_->add(folder.path);
  // The same folder pictured twice (a mount seen at two places) stays with
  // its first picture; the second one keeps to stamps.
  if (!watch || folders_.contains(*watch)) {
    folder.watch_refused = true;
    return false;
  }
  folders_.emplace(*watch, &folder);
  folder.watch = *watch;
  if (++last_epoch_ == 0) ++last_epoch_;
  folder.watch_epoch = last_epoch_;
  folder.watcher = this;
  return true;
}

void TreeWatch::forget(TreeFolder& folder) {
  folder.watch_refused = false;
  if (folder.watch < 0) return;
  events_->remove(folder.watch);
  folders_.erase(folder.watch);
  folder.watch = -1;
  folder.watch_epoch = 0;
  folder.watcher = nullptr;
}

void TreeWatch::take_events() {
  if (!events_) return;
  EntryFinder finder;
  bool whole = events_->drain([&](const platform::FolderWatch::Event& event) {
    auto it = folders_.find(event.watch);
    if (it == folders_.end()) return;  // a watch already given up
    TreeFolder& folder = *it->second;
    switch (event.change) {
      case Change::Entry:
        if (TreeEntry* entry = finder.find(folder, event.name)) {
          entry->cached.reset();
          note_unrecorded(folder, static_cast<std::uint32_t>(entry - folder.entries.data()));
        }
        break;
      case Change::Names:
        // The name may now stand for another file or folder: what was kept
        // under it goes, and the listing is read again for the new order.
        folder.stable = false;
        if (TreeEntry* entry = finder.find(folder, event.name)) {
          entry->cached.reset();
          entry->folder.reset();
        }
        break;
      case Change::Folder:
        folder.stable = false;
        break;
      case Change::Gone:
        // Its path may lead elsewhere now, and so may its sub-folders'.
        folder.stable = false;
        forget(folder);
        for (auto& entry : folder.entries) entry.folder.reset();
        break;
    }
  });
  if (whole) return;
  // Events were lost: every folder and file is checked by its stamp, each
  // folder under a new watch.
  std::vector<TreeFolder*> watched;
  watched.reserve(folders_.size());
  for (auto& [watch, folder] : folders_) watched.push_back(folder);
  for (TreeFolder* folder : watched) {
    folder->stable = folder->stable && folder->stamp_vouches;
    forget(*folder);
  }
}

std::uint32_t TreeWatch::epoch_for(const TreeFolder& folder, const TreeEntry& entry, const platform::FileStamp& stamp) {
  // Through a link, or through another name of the file, a change is reported
  // to another folder, or to none.
  if (entry.listed != platform::EntryType::File || stamp.links != 1) return 0;
  return folder.watch_epoch;
}

}  // namespace torvane::storage
