#include "storage/sessions/session_cache.hpp"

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
  FolderAtHand dir;
  tree_.for_each_file([&](const TreeFolder& folder, TreeEntry& entry) {
    bool belongs = name_for_session(folder.name(entry), id);
    if (!belongs) {
      const CachedFile* cached = fresh(dir.at(folder), folder, entry, now, false);
      belongs = cached && cached->recorded_id == id;
    }
    if (belongs) found.push_back(folder.path_of(entry));
    return true;
  });
  return found;
}

SessionCache& shared_session_cache() {
  static SessionCache cache;
  return cache;
}

}  // namespace torvane::storage
