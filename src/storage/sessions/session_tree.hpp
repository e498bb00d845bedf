#pragma once
// A picture of the "sessions" folder kept between calls: per folder, its
// stamp and its entries in listing order. A folder is watched (see TreeWatch)
// from before it is first listed, and listed again only once an event tells
// of a name created, deleted or moved in it; a file an event names is read
// again. Where events cannot vouch, stamps decide as they always did: a
// folder whose stamp is unchanged is not listed again, unless it changed
// within the last two seconds, because a change that soon after may have left
// its times as they were. Either way files added, removed or renamed by the
// daemon or by any other process are seen at the next call.
//
// The picture yields the session files and index files in walk order (depth
// first, listing order, down to four levels below the sessions folder), the
// order collect_session_files gives, and keeps per file what the listing
// learnt of it (see CachedFile).
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/folder_files.hpp"
#include "storage/sessions/tree_watch.hpp"

namespace torvane::storage {

struct CachedFile;

enum class FileKind : std::uint8_t { None, SessionFile, IndexFile };

struct TreeFolder;

struct TreeEntry {
  std::uint32_t name_at = 0;    // where the name starts in its folder's names
  std::uint16_t name_size = 0;  // its length (a file name has at most 255 bytes)
  platform::EntryType listed = platform::EntryType::Other;  // as the listing said
  platform::EntryType type = platform::EntryType::Other;    // links followed, as of the last refresh
  FileKind kind = FileKind::None;                           // by the name's extension
  std::unique_ptr<TreeFolder> folder;                       // a folder's own picture
  std::unique_ptr<CachedFile> cached;                       // a file's, kept by the listing
  ~TreeEntry();
  TreeEntry();
  TreeEntry(TreeEntry&&) noexcept;
  TreeEntry& operator=(TreeEntry&&) noexcept;
};

// Hashes of ids, each with the position of an entry, sorted.
using IdTable = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// The pairs of the table with the hash.
inline std::pair<IdTable::const_iterator, IdTable::const_iterator> with_hash(const IdTable& table, std::uint32_t hash) {
  return std::equal_range(table.begin(), table.end(), std::make_pair(hash, 0u),
                          [](const auto& a, const auto& b) { return a.first < b.first; });
}

struct TreeFolder {
  std::filesystem::path path;
  std::string path_text;
  std::optional<platform::FileStamp> stamp;
  bool stable = false;  // listed whole, and its watch or its stamp can vouch for the listing
  // Listed whole, and long enough after its last change that its stamp alone
  // can vouch for the listing once the watch no longer does.
  bool stamp_vouches = false;
  // While the folder is watched: its watch, and the epoch that files read
  // under this watch record (see CachedFile). 0: stamps decide.
  int watch = -1;
  std::uint32_t watch_epoch = 0;
  bool watch_refused = false;  // tried since the last listing, and refused
  TreeWatch* watcher = nullptr;
  std::vector<TreeEntry> entries;
  // The entries' names one after another, each ended by a NUL: one block per
  // folder instead of one per name.
  std::string names;
  // Hashes of the ids each session file and index file is named for, with
  // the entry's position, sorted: finds a session's files without looking at
  // every name.
  IdTable named_ids;
  // Hashes of the ids the files record (CachedFile::recorded_id), with the
  // entry's position, sorted. While recorded_epoch is the folder's
  // watch_epoch, every file records an id found here or is among the
  // positions in unrecorded (read again, or new, since); an entry here may
  // be out of date, so a match is checked against the file's own.
  IdTable recorded_ids;
  std::vector<std::uint32_t> unrecorded;
  std::uint32_t recorded_epoch = 0;
  // Positions of the entries listed as folders or links, in listing order:
  // a refresh and a lookup by name look at these and not at every file.
  std::vector<std::uint32_t> nested;

  std::string_view name(const TreeEntry& entry) const { return {names.data() + entry.name_at, entry.name_size}; }
  const char* c_name(const TreeEntry& entry) const { return names.c_str() + entry.name_at; }
  std::filesystem::path path_of(const TreeEntry& entry) const { return path / name(entry); }

  TreeFolder() = default;
  TreeFolder(const TreeFolder&) = delete;
  TreeFolder& operator=(const TreeFolder&) = delete;
  ~TreeFolder() {
    if (watcher) watcher->forget(*this);
  }
};

class SessionTree {
 public:
  explicit SessionTree(platform::WatchLimits limits = {}) : watch_(limits) {}

  // Brings the picture up to date with the folder, first taking in what
  // events reported since the last call; a different folder starts a new
  // picture. now is the time the racy rule counts back from. False
  // when the folder's metadata cannot be read.
  bool refresh(const std::filesystem::path& sessions, std::int64_t now);

  // Hands each session file and index file to visit in walk order.
  template <class Visit>
  void for_each_file(Visit&& visit) const {
    if (root_) visit_folder(*root_, 0, visit);
  }

  // The first session file in walk order that is named for the id
  // ("{id}.jsonl" or "{anything}_{id}.jsonl").
  std::optional<std::filesystem::path> file_named_for(std::string_view id) const;

  // The first session file in walk order whose path holds the id, else the
  // first file of either kind whose path does.
  std::optional<std::filesystem::path> file_containing(std::string_view id) const;

  // The index files named for the id ("{id}.json"), in walk order.
  std::vector<std::filesystem::path> index_files_named_for(std::string_view id) const;

  // Hands visit, in walk order, the files that pick chooses in each folder:
  // pick(folder, chosen) appends the positions of files of the folder (as
  // for_each_file would visit them) in increasing order.
  template <class Pick, class Visit>
  void for_each_picked(Pick&& pick, Visit&& visit) const {
    if (root_) visit_picked(*root_, pick, visit);
  }

  // The hash of an id as named_ids and recorded_ids keep it.
  static std::uint32_t id_hash(std::string_view id);

 private:
  template <class Pick, class Visit>
  static void visit_picked(TreeFolder& folder, Pick& pick, Visit& visit) {
    std::vector<std::uint32_t> chosen;
    pick(folder, chosen);
    auto next = chosen.begin();
    for (std::uint32_t at : folder.nested) {
      for (; next != chosen.end() && *next < at; ++next)
        visit(static_cast<const TreeFolder&>(folder), folder.entries[*next]);
      TreeEntry& entry = folder.entries[at];
      if (entry.type == platform::EntryType::Folder && entry.folder) visit_picked(*entry.folder, pick, visit);
    }
    for (; next != chosen.end(); ++next) visit(static_cast<const TreeFolder&>(folder), folder.entries[*next]);
  }

  template <class Visit>
  static bool visit_folder(TreeFolder& folder, int depth, Visit& visit) {
    for (auto& entry : folder.entries) {
      if (entry.type == platform::EntryType::Folder) {
        if (entry.folder && !visit_folder(*entry.folder, depth + 1, visit)) return false;
      } else if (entry.type == platform::EntryType::File && entry.kind != FileKind::None) {
        if (!visit(static_cast<const TreeFolder&>(folder), entry)) return false;
      }
    }
    return true;
  }

  void start_picture(const std::filesystem::path& sessions);

  std::filesystem::path sessions_;
  TreeWatch watch_;  // outlives the picture, whose folders leave it as they go
  std::unique_ptr<TreeFolder> root_;
};

}  // namespace torvane::storage
