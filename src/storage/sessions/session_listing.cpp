// list_shared_sessions and the summary of one session file.
#include "storage/sessions/session_listing.hpp"

#include <algorithm>
#include <unordered_map>

#include "base/path_text.hpp"
#include "base/text.hpp"
#include "storage/file_text.hpp"
#include "storage/json_scan.hpp"
#include "storage/sessions/cached_file.hpp"
#include "storage/sessions/session_cache.hpp"
#include "storage/sessions/session_commands.hpp"
#include "storage/side_lists.hpp"
#include "storage/storage_root.hpp"
#include "storage/store_text.hpp"

namespace fs = std::filesystem;

namespace torvane::storage {

namespace {

using platform::FileStamp;
using platform::OpenFolder;
using platform::ReadBuffer;

// A file's bytes up to the first read error drop the line it broke off.
std::string_view readable_lines(std::string_view bytes, OpenFolder::Read outcome) {
  if (outcome != OpenFolder::Read::Partial) return bytes;
  auto last = bytes.rfind('\n');
  return last == std::string_view::npos ? std::string_view() : bytes.substr(0, last + 1);
}

// Reads one file of the folder afresh; the cache slot is emptied when the
// file cannot be opened.
CachedFile* read_afresh(const OpenFolder& dir, TreeEntry& entry, ReadBuffer& buffer, std::int64_t now,
                        std::string_view& bytes, bool& valid_text) {
  FileStamp stamp;
  std::string error;
  auto outcome = dir.read_file(entry.name, buffer, stamp, error);
  if (outcome == OpenFolder::Read::Failed) {
    entry.cached.reset();
    return nullptr;
  }
  entry.cached = std::make_unique<CachedFile>();
  entry.cached->stamp = stamp;
  entry.cached->stable = outcome == OpenFolder::Read::Whole && !platform::changed_recently(stamp, now);
  bytes = readable_lines(buffer.view(), outcome);
  valid_text = outcome == OpenFolder::Read::Whole;
  return entry.cached.get();
}

// What was kept of the file, when its stamp still vouches for it.
CachedFile* still_valid(const OpenFolder& dir, TreeEntry& entry) {
  if (!entry.cached || !entry.cached->stable) return nullptr;
  auto stamp = dir.stamp_of(entry.name);
  if (!stamp || *stamp != entry.cached->stamp) return nullptr;
  return entry.cached.get();
}

const SessionFileSummary* session_summary(const OpenFolder& dir, TreeEntry& entry, ReadBuffer& buffer,
                                          std::int64_t now) {
  CachedFile* cached = still_valid(dir, entry);
  if (!cached) {
    std::string_view bytes;
    bool whole;
    cached = read_afresh(dir, entry, buffer, now, bytes, whole);
    if (!cached) return nullptr;
    cached->session = summarize_session_bytes(bytes);
  }
  return cached->session ? &*cached->session : nullptr;
}

// The facts of an index file, and its whole value when asked for; nothing
// when it cannot be read as text or is not one JSON value.
IndexFileFacts* index_facts(const OpenFolder& dir, TreeEntry& entry, ReadBuffer& buffer, std::int64_t now,
                            bool want_value) {
  CachedFile* cached = still_valid(dir, entry);
  if (cached && (!want_value || !cached->index || cached->index->value)) return cached->index ? &*cached->index : nullptr;
  std::string_view bytes;
  bool whole;
  cached = read_afresh(dir, entry, buffer, now, bytes, whole);
  if (!cached) return nullptr;
  // A file read as text must be whole and valid UTF-8.
  if (!whole || !text::is_valid_utf8(bytes)) return nullptr;
  static constexpr std::string_view kKeys[] = {"id", "project", "title"};
  std::optional<std::string_view> found[3];
  if (!scan_json(bytes, kKeys, found)) return nullptr;
  IndexFileFacts facts;
  if (found[0]) facts.id = json_string_value(*found[0]);
  if (found[1]) facts.project = json_string_value(*found[1]);
  if (found[2]) facts.title = json_string_value(*found[2]);
  if (want_value) {
    auto value = parse_json(bytes);
    if (!value) return nullptr;
    facts.value = std::make_unique<json>(std::move(*value));
  }
  cached->index = std::move(facts);
  return &*cached->index;
}

// One folder open at a time, for the files of the walk that lie in it.
class FolderAtHand {
 public:
  const OpenFolder& at(const TreeFolder& folder) {
    if (current_ != &folder) {
      dir_.reset();
      dir_.emplace(folder.path);
      current_ = &folder;
    }
    return *dir_;
  }

 private:
  const TreeFolder* current_ = nullptr;
  std::optional<OpenFolder> dir_;
};

std::string file_path_text(const TreeFolder& folder, const TreeEntry& entry) {
  std::string out = folder.path_text;
  if (out.empty() || out.back() != '/') out.push_back('/');
  out += entry.name;
  return out;
}

std::uint64_t message_count_of(const json& summary) {
  auto it = summary.find("messageCount");
  if (it == summary.end() || !it->is_number_integer()) return 0;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  auto v = it->get<std::int64_t>();
  return v < 0 ? 0 : static_cast<std::uint64_t>(v);
}

// One session of the listing: from a session file, or from an index file
// when no session file of its id was found.
struct Row {
  std::string_view id;
  const SessionFileSummary* session = nullptr;
  const TreeFolder* folder = nullptr;
  const TreeEntry* file = nullptr;
  const json* index = nullptr;
  bool pinned = false;
  std::string_view updated_at;
  // A session that this program created keeps the title it was given in its
  // index file only; the session file knows it only once a user message exists.
  std::string_view index_title;

  std::uint64_t message_count() const { return session ? session->message_count : message_count_of(*index); }
};

// The listing's table: one row per id, kept in the order of arrival.
class SessionTable {
 public:
  Row* find(std::string_view id) {
    auto it = index_.find(id);
    return it == index_.end() ? nullptr : &rows_[it->second];
  }
  void add(std::string_view id, Row row) {
    index_.emplace(id, rows_.size());
    rows_.push_back(row);
  }
  std::vector<Row>& rows() { return rows_; }

 private:
  std::unordered_map<std::string_view, std::size_t> index_;
  std::vector<Row> rows_;
};

// The first index file named for the id with a non-empty title stands in for
// a session file's fallback title.
void take_index_title(Row& row, const std::string& file_name, const IndexFileFacts& facts) {
  if (!row.session || !row.session->fallback_title || !row.index_title.empty()) return;
  if (file_name != std::string(row.id) + ".json") return;
  if (facts.title && !facts.title->empty()) row.index_title = *facts.title;
}

json row_json(const Row& row, const SessionTitles& titles) {
  json out;
  if (row.session) {
    out = summary_json(*row.session, project_name_of(row.session->cwd), file_path_text(*row.folder, *row.file));
    if (!row.index_title.empty()) out["title"] = row.index_title;
  } else {
    out = *row.index;
    out["filePath"] = file_path_text(*row.folder, *row.file);
  }
  out["pinned"] = row.pinned;
  if (auto t = titles.find(std::string(row.id)); t != titles.end()) out["title"] = t->second;
  return out;
}

}  // namespace

std::optional<json> summarize_session_file(const fs::path& path) {
  OpenFolder dir(path.parent_path().empty() ? fs::path(".") : path.parent_path());
  ReadBuffer buffer;
  FileStamp stamp;
  std::string error;
  auto outcome = dir.read_file(path.filename().native(), buffer, stamp, error);
  if (outcome == OpenFolder::Read::Failed) return std::nullopt;
  auto summary = summarize_session_bytes(readable_lines(buffer.view(), outcome));
  if (!summary) return std::nullopt;
  return summary_json(*summary, project_name_of(summary->cwd), text::path_text(path));
}

bool compare_sessions(const json& a, const json& b) {
  auto pinned = [](const json& s) {
    auto it = s.find("pinned");
    return it != s.end() && it->is_boolean() && it->get<bool>();
  };
  bool pa = pinned(a), pb = pinned(b);
  if (pa != pb) return pa;
  return string_member(b, "updatedAt").value_or("") < string_member(a, "updatedAt").value_or("");
}

json SessionCache::list(const fs::path& sessions) {
  std::lock_guard lock(mutex_);
  const std::int64_t now = clock_();
  if (!tree_.refresh(sessions, now)) return json::array();

  TextList removed_projects = load_removed_projects();
  TextList removed_sessions = load_removed_sessions();
  TextList pinned = load_pinned_sessions();
  SessionTable table;
  FolderAtHand dir;

  tree_.for_each_file([&](const TreeFolder& folder, TreeEntry& entry) {
    if (entry.kind != FileKind::SessionFile) return true;
    const SessionFileSummary* summary = session_summary(dir.at(folder), entry, buffer_, now);
    if (!summary) return true;
    if (list_contains(removed_projects, project_name_of(summary->cwd))) return true;
    if (list_contains(removed_sessions, summary->id)) return true;
    Row* row = table.find(summary->id);
    if (!row) {
      table.add(summary->id, {summary->id, summary, &folder, &entry, nullptr, false, {}, {}});
    } else if (summary->message_count >= row->message_count()) {
      *row = {summary->id, summary, &folder, &entry, nullptr, false, {}, {}};
    }
    return true;
  });

  tree_.for_each_file([&](const TreeFolder& folder, TreeEntry& entry) {
    if (entry.kind != FileKind::IndexFile) return true;
    IndexFileFacts* facts = index_facts(dir.at(folder), entry, buffer_, now, false);
    if (!facts) return true;
    if (facts->project && list_contains(removed_projects, *facts->project)) return true;
    if (!facts->id || list_contains(removed_sessions, *facts->id)) return true;
    if (Row* row = table.find(*facts->id)) {
      take_index_title(*row, entry.name, *facts);
      return true;
    }
    // Listed from the index file itself: its whole value is needed.
    if (!facts->value) facts = index_facts(dir.at(folder), entry, buffer_, now, true);
    if (!facts || !facts->id || !facts->value) return true;
    table.add(*facts->id, {*facts->id, nullptr, &folder, &entry, facts->value.get(), false, {}, {}});
    return true;
  });

  SessionTitles titles = load_session_titles();
  std::vector<Row>& rows = table.rows();
  for (auto& row : rows) {
    row.pinned = list_contains(pinned, std::string(row.id));
    if (row.session) {
      row.updated_at = row.session->updated_at;
    } else if (auto it = row.index->find("updatedAt"); it != row.index->end() && it->is_string()) {
      row.updated_at = it->get_ref<const std::string&>();
    }
  }
  // Pinned first, then the latest updatedAt first; ties keep the table's order.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    if (a.pinned != b.pinned) return a.pinned;
    return b.updated_at < a.updated_at;
  });
  json out = json::array();
  out.get_ref<json::array_t&>().reserve(rows.size());
  for (const auto& row : rows) out.push_back(row_json(row, titles));
  return out;
}

Result<json> list_shared_sessions() {
  fs::path sessions = sessions_dir();
  if (!metadata_readable(sessions)) return json::array();
  return shared_session_cache().list(sessions);
}

}  // namespace torvane::storage
