#pragma once
// The store's memory of the "sessions" folder between calls: the picture of
// its folders and what was read of each file. The listing, and the session
// lookups of append and read, go through it instead of walking the folder.
//
// It is shared by the page's commands on the main thread and the chat's tasks
// on worker threads, so every use holds its lock. It is not told of changes
// by the store: the system's events (and stamps of folders and files, where
// events cannot vouch) decide what is looked at again, so changes by the
// daemon or by another process count as much as the store's own.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "platform/folder_files.hpp"
#include "platform/folder_watch.hpp"
#include "storage/sessions/session_tree.hpp"

namespace torvane::storage {

struct ListingRow;

class SessionCache {
 public:
  // The clock against which "changed within the last two seconds" is told;
  // the file system's own clock unless a test needs another.
  using Clock = std::int64_t (*)();
  // Tests narrow the limits of the folder watch to reach what happens at the
  // system's.
  explicit SessionCache(Clock clock = platform::wall_clock_ns, platform::WatchLimits limits = {})
      : clock_(clock), tree_(limits) {}

  // The bytes read from a file at a time.
  static constexpr std::size_t kReadPiece = 64 * 1024;

  // list_shared_sessions' reply for this sessions folder, as compact JSON
  // text, and as a value.
  std::string list_text(const std::filesystem::path& sessions);
  json list(const std::filesystem::path& sessions);

  // The project and working folder of each session the listing shows, one
  // per project, in the listing's order.
  std::vector<std::pair<std::string, std::string>> projects(const std::filesystem::path& sessions);

  // The first session file in walk order named for the id, for appending.
  std::optional<std::filesystem::path> file_named_for(const std::filesystem::path& sessions, std::string_view id);

  // The first session file in walk order whose path holds the id, else the
  // first index file whose path does, for reading.
  std::optional<std::filesystem::path> file_containing(const std::filesystem::path& sessions, std::string_view id);

  // The session's own index files ("{id}.json"), in walk order, for renaming.
  std::vector<std::filesystem::path> index_files_named_for(const std::filesystem::path& sessions,
                                                           std::string_view id);

  // The files that belong to the session, in walk order, for removing: those
  // named for it ("{id}.json", "{id}.jsonl", "{anything}_{id}.jsonl") and
  // those that record its id (an index file's "id", a session file's first
  // line's "id"). Only files that changed since they were last read are
  // read.
  std::vector<std::filesystem::path> files_of_session(const std::filesystem::path& sessions, std::string_view id);

 private:
  // One folder open at a time, for the files of the walk that lie in it.
  class FolderAtHand {
   public:
    const platform::OpenFolder& at(const TreeFolder& folder) {
      if (current_ != &folder) {
        dir_.reset();
        dir_.emplace(folder.path);
        current_ = &folder;
      }
      return *dir_;
    }

   private:
    const TreeFolder* current_ = nullptr;
    std::optional<platform::OpenFolder> dir_;
  };

  // What is kept of the file, read again unless its stamp vouches for it;
  // an index file's whole value is read too when want_value. Nothing when
  // the file cannot be opened or is not a regular file.
  CachedFile* fresh(const platform::OpenFolder& dir, const TreeFolder& folder, TreeEntry& entry, std::int64_t now,
                    bool want_value);

  // The listing's rows in the reply's order; they point into the picture, so
  // they are used under the lock. False when the folder cannot be read.
  bool sorted_rows(const std::filesystem::path& sessions, std::vector<ListingRow>& rows);

  // Makes what is kept of every file of the tree fresh (nothing kept for a
  // file that cannot be read); when many files changed they are read side by
  // side.
  void bring_files_up_to_date(std::int64_t now);

  // Brings the folder's table of recorded ids up to date, reading the files
  // that need it: those events named since, or every file when events cannot
  // vouch for the folder.
  void record_ids(TreeFolder& folder, std::int64_t now);

  Clock clock_;
  std::mutex mutex_;
  SessionTree tree_;
  std::unique_ptr<char[]> buffer_;  // kReadPiece bytes, once a file is read
  // Sizes of the last reply, to make room for the next at once.
  std::size_t rows_seen_ = 0;
  std::size_t reply_bytes_ = 0;
};

// The one cache of this process.
SessionCache& shared_session_cache();

}  // namespace torvane::storage
