#pragma once
// The store's memory of the "sessions" folder between calls: the picture of
// its folders and what was read of each file. The listing, and the session
// lookups of append and read, go through it instead of walking the folder.
//
// It is shared by the page's commands on the main thread and the chat's tasks
// on worker threads, so every use holds its lock. It is never told of changes:
// stamps of folders and files decide what is looked at again, so changes by
// the daemon or by another process count as much as the store's own.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>

#include "base/json.hpp"
#include "platform/folder_files.hpp"
#include "storage/sessions/session_tree.hpp"

namespace torvane::storage {

class SessionCache {
 public:
  // The clock against which "changed within the last two seconds" is told;
  // the file system's own clock unless a test needs another.
  using Clock = std::int64_t (*)();
  explicit SessionCache(Clock clock = platform::wall_clock_ns) : clock_(clock) {}

  // list_shared_sessions' reply for this sessions folder.
  json list(const std::filesystem::path& sessions);

  // The first session file in walk order named for the id, for appending.
  std::optional<std::filesystem::path> file_named_for(const std::filesystem::path& sessions, std::string_view id);

  // The first session file in walk order whose path holds the id, else the
  // first index file whose path does, for reading.
  std::optional<std::filesystem::path> file_containing(const std::filesystem::path& sessions, std::string_view id);

 private:
  Clock clock_;
  std::mutex mutex_;
  SessionTree tree_;
  platform::ReadBuffer buffer_;
};

// The one cache of this process.
SessionCache& shared_session_cache();

}  // namespace torvane::storage
