#include "storage/sessions/session_tree.hpp"

#include <algorithm>
#include <functional>
#include <limits>
#include <unordered_map>

#include "base/path_text.hpp"
#include "base/text.hpp"
#include "storage/sessions/cached_file.hpp"
#include "storage/sessions/session_files.hpp"

namespace fs = std::filesystem;

namespace torvane::storage {

TreeEntry::TreeEntry() = default;
TreeEntry::~TreeEntry() = default;
TreeEntry::TreeEntry(TreeEntry&&) noexcept = default;
TreeEntry& TreeEntry::operator=(TreeEntry&&) noexcept = default;

namespace {

using platform::EntryType;

constexpr int kDeepestFolder = 4;
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// By the text after the last full stop of a name that is valid UTF-8, as
// file_extension tells it.
FileKind kind_of(std::string_view name) {
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return FileKind::None;
  std::string_view ext = name.substr(dot + 1);
  if (ext != "jsonl" && ext != "json") return FileKind::None;
  if (!text::is_valid_utf8(name)) return FileKind::None;
  return ext == "jsonl" ? FileKind::SessionFile : FileKind::IndexFile;
}

// The ids a session file's name is named for: the whole stem, and every part
// of it after an underscore; an index file's: its stem.
void add_named_ids(TreeFolder& folder, std::uint32_t position) {
  const TreeEntry& entry = folder.entries[position];
  if (entry.kind == FileKind::None) return;
  std::string_view stem = folder.name(entry);
  stem.remove_suffix(entry.kind == FileKind::SessionFile ? sizeof(".jsonl") - 1 : sizeof(".json") - 1);
  folder.named_ids.emplace_back(SessionTree::id_hash(stem), position);
  if (entry.kind != FileKind::SessionFile) return;
  for (std::size_t at = stem.find('_'); at != std::string_view::npos; at = stem.find('_', at + 1))
    folder.named_ids.emplace_back(SessionTree::id_hash(stem.substr(at + 1)), position);
}

void relist(TreeFolder& folder, const platform::FileStamp& stamp, std::int64_t now) {
  std::vector<TreeEntry> entries;
  std::string names;
  entries.reserve(folder.entries.size());
  names.reserve(folder.names.size());
  bool whole = platform::list_folder(folder.path, [&](std::string_view name, EntryType type) {
    if (type == EntryType::Other) return;
    FileKind kind = kind_of(name);
    if (type == EntryType::File && kind == FileKind::None) return;
    TreeEntry entry;
    entry.name_at = static_cast<std::uint32_t>(names.size());
    entry.name_size = static_cast<std::uint16_t>(name.size());
    entry.kind = kind;
    entry.listed = entry.type = type;
    names.append(name);
    names.push_back('\0');
    entries.push_back(std::move(entry));
  });
  // What was learnt under the same name is kept; the file's stamp decides
  // later whether it still holds. A folder mostly lists its names in the
  // same order as before, so a name is first looked for at its old place.
  std::unordered_map<std::string_view, std::size_t> old_at;
  std::vector<std::uint32_t> moved_to(folder.entries.size(), kNone);
  auto name_in = [&](const TreeEntry& entry) { return std::string_view(names.data() + entry.name_at, entry.name_size); };
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::string_view name = name_in(entries[i]);
    std::size_t from = folder.entries.size();
    if (i < folder.entries.size() && folder.name(folder.entries[i]) == name) {
      from = i;
    } else {
      if (old_at.empty()) {
        old_at.reserve(folder.entries.size());
        for (std::size_t k = 0; k < folder.entries.size(); ++k) old_at.emplace(folder.name(folder.entries[k]), k);
      }
      if (auto it = old_at.find(name); it != old_at.end()) from = it->second;
    }
    if (from == folder.entries.size()) continue;
    moved_to[from] = static_cast<std::uint32_t>(i);
    entries[i].folder = std::move(folder.entries[from].folder);
    entries[i].cached = std::move(folder.entries[from].cached);
  }
  entries.shrink_to_fit();
  names.shrink_to_fit();
  folder.entries = std::move(entries);
  folder.names = std::move(names);
  folder.named_ids.clear();
  folder.nested.clear();
  // The recorded ids follow their files to their new places; a file with
  // nothing kept is to be read.
  IdTable recorded;
  recorded.reserve(folder.recorded_ids.size());
  for (auto [hash, at] : folder.recorded_ids)
    if (moved_to[at] != kNone) recorded.emplace_back(hash, moved_to[at]);
  std::sort(recorded.begin(), recorded.end());
  folder.recorded_ids = std::move(recorded);
  std::vector<std::uint32_t> unrecorded;
  for (std::uint32_t at : folder.unrecorded)
    if (moved_to[at] != kNone) unrecorded.push_back(moved_to[at]);
  for (std::uint32_t i = 0; i < folder.entries.size(); ++i) {
    add_named_ids(folder, i);
    if (folder.entries[i].listed != EntryType::File) folder.nested.push_back(i);
    if (folder.recorded_epoch != 0 && folder.entries[i].kind != FileKind::None && !folder.entries[i].cached)
      unrecorded.push_back(i);
  }
  std::sort(unrecorded.begin(), unrecorded.end());
  unrecorded.erase(std::unique(unrecorded.begin(), unrecorded.end()), unrecorded.end());
  folder.unrecorded = std::move(unrecorded);
  folder.nested.shrink_to_fit();
  std::sort(folder.named_ids.begin(), folder.named_ids.end());
  folder.named_ids.shrink_to_fit();
  folder.stamp = stamp;
  // A watch reports any later change however soon it comes.
  folder.stamp_vouches = whole && !platform::changed_recently(stamp, now);
  folder.stable = whole && (folder.watch_epoch != 0 || folder.stamp_vouches);
  folder.watch_refused = false;
}

// watchable: reached without a link from a watched folder (or the sessions
// folder itself, whose path is checked on every call), so that the path
// leads to the watched folder for as long as no event tells otherwise.
void refresh_folder(TreeWatch& watch, TreeFolder& folder, int depth, std::int64_t now, bool watchable) {
  if (folder.watch_epoch == 0 || !folder.stable) {
    // The watch comes before the look, so that no change after it goes unreported.
    if (folder.watch_epoch == 0 && watchable && !folder.watch_refused) watch.watch(folder);
    auto stamp = platform::stamp_of(folder.path);
    if (!stamp) {
      watch.forget(folder);
      folder.entries.clear();
      folder.names.clear();
      folder.named_ids.clear();
      folder.nested.clear();
      folder.recorded_ids.clear();
      folder.unrecorded.clear();
      folder.recorded_epoch = 0;
      folder.stamp.reset();
      folder.stable = false;
      folder.stamp_vouches = false;
      return;
    }
    if (!folder.stable || folder.stamp != stamp) relist(folder, *stamp, now);
  }
  // A file listed as such keeps its type and has no picture of its own.
  for (std::uint32_t at : folder.nested) {
    TreeEntry& entry = folder.entries[at];
    fs::path path;
    if (entry.listed == EntryType::Link) {
      // A link can point elsewhere without its folder changing.
      path = folder.path_of(entry);
      entry.type = platform::resolved_type(path);
    }
    if (entry.type != EntryType::Folder || depth == kDeepestFolder) {
      entry.folder.reset();
      continue;
    }
    if (!entry.folder) {
      entry.folder = std::make_unique<TreeFolder>();
      entry.folder->path = path.empty() ? folder.path_of(entry) : path;
      entry.folder->path_text = text::path_text(entry.folder->path);
    }
    refresh_folder(watch, *entry.folder, depth + 1, now, folder.watch_epoch != 0 && entry.listed == EntryType::Folder);
  }
}

const TreeEntry* first_named(const TreeFolder& folder, std::uint32_t hash, std::string_view id,
                             const TreeFolder** in) {
  std::uint32_t best = kNone;
  auto range = with_hash(folder.named_ids, hash);
  for (auto it = range.first; it != range.second; ++it) {
    const TreeEntry& entry = folder.entries[it->second];
    if (it->second < best && entry.type == EntryType::File && entry.kind == FileKind::SessionFile &&
        file_named_for_session(folder.path_of(entry), id))
      best = it->second;
  }
  // Folders listed before the file are walked before it.
  for (std::uint32_t i : folder.nested) {
    if (i >= best) break;
    const TreeEntry& entry = folder.entries[i];
    if (entry.type != EntryType::Folder || !entry.folder) continue;
    if (const TreeEntry* found = first_named(*entry.folder, hash, id, in)) return found;
  }
  if (best == kNone) return nullptr;
  *in = &folder;
  return &folder.entries[best];
}

struct Containing {
  std::string_view id;
  std::optional<fs::path> any;
};

// The first session file whose path holds the id; any file that does is
// remembered on the way.
std::optional<fs::path> first_containing(const TreeFolder& folder, Containing& search) {
  // An id without a separator lies inside the folder's path or inside a name.
  const bool in_folder = folder.path_text.find(search.id) != std::string::npos;
  for (const auto& entry : folder.entries) {
    if (entry.type == EntryType::Folder) {
      if (!entry.folder) continue;
      if (auto found = first_containing(*entry.folder, search)) return found;
      continue;
    }
    if (entry.type != EntryType::File || entry.kind == FileKind::None) continue;
    if (!in_folder && folder.name(entry).find(search.id) == std::string::npos) continue;
    if (entry.kind == FileKind::SessionFile) return folder.path_of(entry);
    if (!search.any) search.any = folder.path_of(entry);
  }
  return std::nullopt;
}

}  // namespace

void SessionTree::start_picture(const fs::path& sessions) {
  root_.reset();
  sessions_ = sessions;
  root_ = std::make_unique<TreeFolder>();
  root_->path = sessions;
  root_->path_text = text::path_text(sessions);
}

bool SessionTree::refresh(const fs::path& sessions, std::int64_t now) {
  if (!root_ || sessions_ != sessions) start_picture(sessions);
  watch_.take_events();
  if (root_->watch_epoch != 0) {
    // No event tells that the path now leads to another folder (the folder
    // replaced, a link re-pointed): its own stamp does.
    auto stamp = platform::stamp_of(sessions);
    if (!stamp || !root_->stamp || stamp->device != root_->stamp->device || stamp->inode != root_->stamp->inode)
      start_picture(sessions);
  }
  refresh_folder(watch_, *root_, 0, now, true);
  return root_->stamp.has_value();
}

std::optional<fs::path> SessionTree::file_named_for(std::string_view id) const {
  if (!root_ || id.empty()) return std::nullopt;
  const TreeFolder* in = nullptr;
  const TreeEntry* found = first_named(*root_, id_hash(id), id, &in);
  if (!found) return std::nullopt;
  return in->path_of(*found);
}

std::optional<fs::path> SessionTree::file_containing(std::string_view id) const {
  if (!root_ || id.empty()) return std::nullopt;
  Containing search{id, std::nullopt};
  if (id.find('/') != std::string_view::npos || id.find('\0') != std::string_view::npos) {
    // An id that spans a separator: the whole path is looked at.
    std::optional<fs::path> first;
    for_each_file([&](const TreeFolder& folder, const TreeEntry& entry) {
      fs::path path = folder.path_of(entry);
      if (!path_contains_id(path, id)) return true;
      if (entry.kind == FileKind::SessionFile) {
        first = path;
        return false;
      }
      if (!search.any) search.any = path;
      return true;
    });
    return first ? first : search.any;
  }
  auto found = first_containing(*root_, search);
  return found ? found : search.any;
}

std::uint32_t SessionTree::id_hash(std::string_view id) {
  return static_cast<std::uint32_t>(std::hash<std::string_view>{}(id));
}

std::vector<fs::path> SessionTree::index_files_named_for(std::string_view id) const {
  std::vector<fs::path> found;
  if (id.empty()) return found;
  const std::uint32_t hash = id_hash(id);
  for_each_picked(
      [&](const TreeFolder& folder, std::vector<std::uint32_t>& chosen) {
        auto range = with_hash(folder.named_ids, hash);
        for (auto it = range.first; it != range.second; ++it) {
          const TreeEntry& entry = folder.entries[it->second];
          std::string_view name = folder.name(entry);
          if (entry.type == EntryType::File && entry.kind == FileKind::IndexFile && name.size() == id.size() + 5 &&
              name.starts_with(id))
            chosen.push_back(it->second);
        }
        std::sort(chosen.begin(), chosen.end());
      },
      [&](const TreeFolder& folder, const TreeEntry& entry) { found.push_back(folder.path_of(entry)); });
  return found;
}

}  // namespace torvane::storage
