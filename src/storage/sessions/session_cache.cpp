#include "storage/sessions/session_cache.hpp"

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

SessionCache& shared_session_cache() {
  static SessionCache cache;
  return cache;
}

}  // namespace torvane::storage
