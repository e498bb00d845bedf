#include "storage/sessions/session_tree.hpp"

#include <algorithm>
#include <functional>
#include <limits>
#include <unordered_map>

#include "base/path_text.hpp"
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

std::uint64_t id_hash(std::string_view id) { return std::hash<std::string_view>{}(id); }

FileKind kind_of(const std::string& name) {
  auto ext = file_extension(fs::path(name));
  if (!ext) return FileKind::None;
  if (*ext == "jsonl") return FileKind::SessionFile;
  if (*ext == "json") return FileKind::IndexFile;
  return FileKind::None;
}

// The ids a session file's name is named for: the whole stem, and every part
// of it after an underscore.
void add_named_ids(TreeFolder& folder, std::uint32_t position) {
  const TreeEntry& entry = folder.entries[position];
  if (entry.kind != FileKind::SessionFile) return;
  std::string_view stem(entry.name);
  stem.remove_suffix(sizeof(".jsonl") - 1);
  folder.named_ids.emplace_back(id_hash(stem), position);
  for (std::size_t at = stem.find('_'); at != std::string_view::npos; at = stem.find('_', at + 1))
    folder.named_ids.emplace_back(id_hash(stem.substr(at + 1)), position);
}

void relist(TreeFolder& folder, const platform::FileStamp& stamp, std::int64_t now) {
  std::vector<TreeEntry> old = std::move(folder.entries);
  std::unordered_map<std::string_view, std::size_t> old_at;
  old_at.reserve(old.size());
  for (std::size_t i = 0; i < old.size(); ++i) old_at.emplace(old[i].name, i);

  folder.entries.clear();
  folder.entries.reserve(old.size());
  bool whole = platform::list_folder(folder.path, [&](std::string_view name, EntryType type) {
    if (type == EntryType::Other) return;
    TreeEntry entry;
    entry.name = std::string(name);
    entry.kind = kind_of(entry.name);
    if (type == EntryType::File && entry.kind == FileKind::None) return;
    entry.listed = entry.type = type;
    // What was learnt under the same name is kept; the file's stamp decides
    // later whether it still holds.
    if (auto it = old_at.find(name); it != old_at.end()) {
      entry.folder = std::move(old[it->second].folder);
      entry.cached = std::move(old[it->second].cached);
    }
    folder.entries.push_back(std::move(entry));
  });
  folder.named_ids.clear();
  for (std::uint32_t i = 0; i < folder.entries.size(); ++i) add_named_ids(folder, i);
  std::sort(folder.named_ids.begin(), folder.named_ids.end());
  folder.stamp = stamp;
  folder.stable = whole && !platform::changed_recently(stamp, now);
}

void refresh_folder(TreeFolder& folder, int depth, std::int64_t now) {
  auto stamp = platform::stamp_of(folder.path);
  if (!stamp) {
    folder.entries.clear();
    folder.named_ids.clear();
    folder.stamp.reset();
    folder.stable = false;
    return;
  }
  if (!folder.stable || folder.stamp != stamp) relist(folder, *stamp, now);
  for (auto& entry : folder.entries) {
    fs::path path;
    if (entry.listed == EntryType::Link) {
      // A link can point elsewhere without its folder changing.
      path = folder.path / entry.name;
      entry.type = platform::resolved_type(path);
    }
    if (entry.type != EntryType::Folder || depth == kDeepestFolder) {
      entry.folder.reset();
      continue;
    }
    if (!entry.folder) {
      entry.folder = std::make_unique<TreeFolder>();
      entry.folder->path = path.empty() ? folder.path / entry.name : path;
      entry.folder->path_text = text::path_text(entry.folder->path);
    }
    refresh_folder(*entry.folder, depth + 1, now);
  }
}

const TreeEntry* first_named(const TreeFolder& folder, std::uint64_t hash, std::string_view id,
                             const TreeFolder** in) {
  std::uint32_t best = kNone;
  auto range = std::equal_range(folder.named_ids.begin(), folder.named_ids.end(), std::make_pair(hash, 0u),
                                [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto it = range.first; it != range.second; ++it) {
    const TreeEntry& entry = folder.entries[it->second];
    if (it->second < best && entry.type == EntryType::File && file_named_for_session(fs::path(entry.name), id))
      best = it->second;
  }
  // Folders listed before the file are walked before it.
  std::size_t end = std::min<std::size_t>(best, folder.entries.size());
  for (std::size_t i = 0; i < end; ++i) {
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
    if (!in_folder && entry.name.find(search.id) == std::string::npos) continue;
    if (entry.kind == FileKind::SessionFile) return folder.path / entry.name;
    if (!search.any) search.any = folder.path / entry.name;
  }
  return std::nullopt;
}

}  // namespace

bool SessionTree::refresh(const fs::path& sessions, std::int64_t now) {
  if (!root_ || sessions_ != sessions) {
    sessions_ = sessions;
    root_ = std::make_unique<TreeFolder>();
    root_->path = sessions;
    root_->path_text = text::path_text(sessions);
  }
  refresh_folder(*root_, 0, now);
  return root_->stamp.has_value();
}

std::optional<fs::path> SessionTree::file_named_for(std::string_view id) const {
  if (!root_ || id.empty()) return std::nullopt;
  const TreeFolder* in = nullptr;
  const TreeEntry* found = first_named(*root_, id_hash(id), id, &in);
  if (!found) return std::nullopt;
  return in->path / found->name;
}

std::optional<fs::path> SessionTree::file_containing(std::string_view id) const {
  if (!root_ || id.empty()) return std::nullopt;
  Containing search{id, std::nullopt};
  if (id.find('/') != std::string_view::npos || id.find('\0') != std::string_view::npos) {
    // An id that spans a separator: the whole path is looked at.
    std::optional<fs::path> first;
    for_each_file([&](const TreeFolder& folder, const TreeEntry& entry) {
      fs::path path = folder.path / entry.name;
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

}  // namespace torvane::storage
