/*
 * Answers lookups by session id from a remembered picture of the sessions folder. Each lookup
 * takes the lock, refreshes the tree and then searches it, so the answer reflects what the refresh
 * found. Finding all files of a session also needs the ids recorded inside files, which are kept
 * per folder in a table sorted by hash and brought up to date just before it is searched. Results
 * are returned as paths of their own, usable once the lock is released.
 */
#include "storage/sessions/session_cache.hpp"

#include <algorithm>

#include "storage/sessions/cached_file.hpp"
#include "storage/sessions/session_files.hpp"

namespace fs = std::filesystem;

namespace torvane::storage {

std::optional<fs::path> SessionCache::file_named_for(const fs::path& sessions, std::string_view id) {
  std::lock_guard lock(mutex_);
  // A folder that cannot be refreshed gives the same answer as an id that is not found.
  if (!tree_.refresh(sessions, clock_())) return std::nullopt;
  return tree_.file_named_for(id);
}

std::optional<fs::path> SessionCache::file_containing(const fs::path& sessions, std::string_view id) {
  std::lock_guard lock(mutex_);
  if (!tree_.refresh(sessions, clock_())) return std::nullopt;
  return tree_.file_containing(id);
}

std::vector<fs::path> SessionCache::index_files_named_for(const fs::path& sessions, std::string_view id) {
  std::lock_guard lock(mutex_);
  if (!tree_.refresh(sessions, clock_())) return {};
  return tree_.index_files_named_for(id);
}

std::vector<fs::path> SessionCache::files_of_session(const fs::path& sessions, std::string_view id) {
  std::lock_guard lock(mutex_);
  const std::int64_t now = clock_();
  std::vector<fs::path> found;
  if (id.empty() || !tree_.refresh(sessions, now)) return found;
  const std::uint32_t hash = SessionTree::id_hash(id);
  // The first callback chooses positions within a folder, and the second turns the chosen entries
  // into paths.
  tree_.for_each_picked(
      [&](TreeFolder& folder, std::vector<std::uint32_t>& chosen) {
        // Must come before recorded_ids is searched below, since it may add pairs or rebuild the
        // table.
        record_ids(folder, now);
        auto named = with_hash(folder.named_ids, hash);
        for (auto it = named.first; it != named.second; ++it) {
          const TreeEntry& entry = folder.entries[it->second];
          if (entry.type == platform::EntryType::File && name_for_session(folder.name(entry), id))
            chosen.push_back(it->second);
        }
        auto recorded = with_hash(folder.recorded_ids, hash);
        for (auto it = recorded.first; it != recorded.second; ++it) {
          const TreeEntry& entry = folder.entries[it->second];
          // The hash only narrows the search. Comparing the id itself rejects collisions and also
          // old pairs, which stay in the table after a file has changed.
          if (entry.cached && entry.cached->recorded_id == id) chosen.push_back(it->second);
        }
        // A file both named for the id and recording it is chosen twice: 4, 1, 4 becomes 1, 4.
        // Sorting puts equal positions side by side for unique and restores the folder's order.
        std::sort(chosen.begin(), chosen.end());
        chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
      },
      [&](const TreeFolder& folder, const TreeEntry& entry) { found.push_back(folder.path_of(entry)); });
  return found;
}

// Called with the lock held. A current table gets just the positions in unrecorded; otherwise it
// is emptied and all entries are gone through. With 10 entries, up to 84 pairs are allowed before
// a rebuild.
void SessionCache::record_ids(TreeFolder& folder, std::int64_t now) {
  // Out-of-date entries pile up as files change; past a point the table is
  // made anew.
  const bool current = folder.watch_epoch != 0 && folder.recorded_epoch == folder.watch_epoch &&
                       folder.recorded_ids.size() <= 2 * folder.entries.size() + 64;
  if (current && folder.unrecorded.empty()) return;
  std::vector<std::uint32_t> positions;
  if (current) {
    positions = std::move(folder.unrecorded);
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  } else {
    folder.recorded_ids.clear();
    for (std::uint32_t i = 0; i < folder.entries.size(); ++i) positions.push_back(i);
  }
  // A moved-from vector has no promised content, and after a full pass the waiting positions are
  // covered, so it is emptied in both cases.
  folder.unrecorded.clear();
  platform::OpenFolder dir(folder.path);
  // Complete for as long as the watch reports every change to every file.
  bool vouched = folder.watch_epoch != 0;
  // Kept as an offset because emplace_back may reallocate and invalidate iterators. Pairs before
  // it are already sorted, so just the new ones are sorted and then merged in.
  const auto old_end = static_cast<std::ptrdiff_t>(folder.recorded_ids.size());
  for (std::uint32_t at : positions) {
    TreeEntry& entry = folder.entries[at];
    if (entry.type != platform::EntryType::File || entry.kind == FileKind::None) continue;
    const CachedFile* cached = fresh(dir, folder, entry, now, false);
    // One file that could not be read, or that is held under another epoch, is enough to make the
    // whole table count as out of date next time.
    if (!cached || cached->watch_epoch != folder.watch_epoch) vouched = false;
    if (cached && cached->recorded_id) folder.recorded_ids.emplace_back(SessionTree::id_hash(*cached->recorded_id), at);
  }
  auto added = folder.recorded_ids.begin() + old_end;
  std::sort(added, folder.recorded_ids.end());
  std::inplace_merge(folder.recorded_ids.begin(), added, folder.recorded_ids.end());
  // A file events cannot vouch for has the whole folder read through at every removal.
  folder.recorded_epoch = vouched ? folder.watch_epoch : 0;
}

SessionCache& shared_session_cache() {
  // Built on the first call; the language makes that initialisation happen once even when threads
  // arrive together.
  static SessionCache cache;
  return cache;
}

}  // namespace torvane::storage
