#include "storage/sessions/session_cache.hpp"

#include <algorithm>

#include "storage/sessions/cached_file.hpp"
#include "storage/sessions/session_files.hpp"

namespace fs = std::filesystem;

namespace torvane::storage {

std::optional<fs::path> SessionCache::file_named_for(const fs::path& sessions, std::string_view id) {
  std::lock_guard lock(mutex_);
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
  auto with_hash = [hash](const std::vector<std::pair<std::uint32_t, std::uint32_t>>& pairs) {
    return std::equal_range(pairs.begin(), pairs.end(), std::make_pair(hash, 0u),
                            [](const auto& a, const auto& b) { return a.first < b.first; });
  };
  tree_.for_each_picked(
      [&](TreeFolder& folder, std::vector<std::uint32_t>& chosen) {
        if (folder.recorded_epoch == 0 || folder.recorded_epoch != folder.watch_epoch) read_recorded_ids(folder, now);
        auto named = with_hash(folder.named_ids);
        for (auto it = named.first; it != named.second; ++it) {
          const TreeEntry& entry = folder.entries[it->second];
          if (entry.type == platform::EntryType::File && name_for_session(folder.name(entry), id))
            chosen.push_back(it->second);
        }
        auto recorded = with_hash(folder.recorded_ids);
        for (auto it = recorded.first; it != recorded.second; ++it) {
          const TreeEntry& entry = folder.entries[it->second];
          if (entry.cached && entry.cached->recorded_id == id) chosen.push_back(it->second);
        }
        std::sort(chosen.begin(), chosen.end());
        chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
      },
      [&](const TreeFolder& folder, const TreeEntry& entry) { found.push_back(folder.path_of(entry)); });
  return found;
}

void SessionCache::read_recorded_ids(TreeFolder& folder, std::int64_t now) {
  platform::OpenFolder dir(folder.path);
  folder.recorded_ids.clear();
  // Complete for as long as the watch reports every change to every file.
  bool vouched = folder.watch_epoch != 0;
  for (std::uint32_t i = 0; i < folder.entries.size(); ++i) {
    TreeEntry& entry = folder.entries[i];
    if (entry.type != platform::EntryType::File || entry.kind == FileKind::None) continue;
    const CachedFile* cached = fresh(dir, folder, entry, now, false);
    if (!cached || cached->watch_epoch != folder.watch_epoch) vouched = false;
    if (cached && cached->recorded_id) folder.recorded_ids.emplace_back(SessionTree::id_hash(*cached->recorded_id), i);
  }
  std::sort(folder.recorded_ids.begin(), folder.recorded_ids.end());
  folder.recorded_epoch = vouched ? folder.watch_epoch : 0;
}

SessionCache& shared_session_cache() {
  static SessionCache cache;
  return cache;
}

}  // namespace torvane::storage
