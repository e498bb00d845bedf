// list_shared_sessions and the summary of one session file.
#include "storage/sessions/session_listing.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <span>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "base/path_text.hpp"
#include "base/text.hpp"
#include "storage/file_text.hpp"
#include "storage/json_scan.hpp"
#include "storage/sessions/cached_file.hpp"
#include "storage/sessions/session_cache.hpp"
#include "storage/sessions/session_commands.hpp"
#include "storage/sessions/session_summary.hpp"
#include "storage/side_lists.hpp"
#include "storage/storage_root.hpp"
#include "storage/store_text.hpp"

namespace fs = std::filesystem;

namespace torvane::storage {

// One session of the listing: from a session file, or from an index file
// when no session file of its id was found.
struct ListingRow {
  const std::string* id = nullptr;
  const SessionRow* session = nullptr;
  const TreeFolder* folder = nullptr;
  const TreeEntry* file = nullptr;
  const json* index = nullptr;
  bool pinned = false;
  std::string_view updated_at;
  // A session that this program created keeps the title it was given in its
  // index file only; the session file knows it only once a user message exists.
  const std::string* index_title = nullptr;

  std::uint64_t message_count() const;
};

namespace {

using platform::FileStamp;
using platform::OpenFolder;

// A session file's row, written once: every member but filePath, pinned and
// title is in its final form.
std::unique_ptr<SessionRow> row_of(const SessionFileSummary& s) {
  auto row = std::make_unique<SessionRow>();
  std::string& t = row->text;
  auto at = [&t] { return static_cast<std::uint32_t>(t.size()); };
  t = "{\"createdAt\":";
  append_json_string(t, s.created_at);
  t += ",\"cwd\":";
  row->cwd_at = at();
  append_json_string(t, s.cwd);
  row->cwd_end = at();
  t += ",\"engine\":\"pi\",\"filePath\":";
  row->path_at = at();
  t += ",\"id\":";
  append_json_string(t, s.id);
  t += ",\"messageCount\":";
  t += std::to_string(s.message_count);
  t += ",\"pinned\":";
  row->pinned_at = at();
  row->project = project_name_of(s.cwd);
  t += ",\"project\":";
  append_json_string(t, row->project);
  t += ",\"title\":";
  row->title_at = at();
  append_json_string(t, s.title);
  row->title_end = at();
  t += ",\"updatedAt\":";
  append_json_string(t, s.updated_at);
  t += '}';
  t.shrink_to_fit();
  row->message_count = s.message_count;
  row->fallback_title = s.fallback_title;
  row->updated_at = s.updated_at;
  return row;
}

// An index file's facts, read from its whole text; nothing when it is not
// one JSON value.
std::unique_ptr<IndexFileFacts> index_facts_of(std::string_view text, bool want_value,
                                               std::optional<std::string>& recorded_id) {
  static constexpr std::string_view kKeys[] = {"id", "project", "title"};
  std::optional<std::string_view> found[3];
  if (!scan_json(text, kKeys, found)) return nullptr;
  auto facts = std::make_unique<IndexFileFacts>();
  if (found[0]) recorded_id = json_string_value(*found[0]);
  if (found[1]) facts->project = json_string_value(*found[1]);
  if (found[2]) facts->title = json_string_value(*found[2]);
  if (want_value) {
    auto value = parse_json(text);
    if (!value) return nullptr;
    facts->value = std::make_unique<json>(std::move(*value));
  }
  return facts;
}

// What was kept of the file, when its folder's watch or its stamp still
// vouches for it.
CachedFile* still_valid(const OpenFolder& dir, const TreeFolder& folder, TreeEntry& entry) {
  if (!entry.cached) return nullptr;
  CachedFile& kept = *entry.cached;
  if (kept.watch_epoch != 0 && kept.watch_epoch == folder.watch_epoch) return &kept;
  if (!kept.stable) return nullptr;
  auto stamp = dir.stamp_of(folder.c_name(entry));
  if (!stamp || *stamp != kept.stamp) return nullptr;
  // Watched since before this look, the file is reported from now on.
  kept.watch_epoch = TreeWatch::epoch_for(folder, entry, *stamp);
  return &kept;
}

std::uint64_t message_count_of(const json& summary) {
  auto it = summary.find("messageCount");
  if (it == summary.end() || !it->is_number_integer()) return 0;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  auto v = it->get<std::int64_t>();
  return v < 0 ? 0 : static_cast<std::uint64_t>(v);
}

}  // namespace

std::uint64_t ListingRow::message_count() const { return session ? session->message_count : message_count_of(*index); }

namespace {


// The listing's table: one row per id, kept in the order of arrival, found
// through a table of positions sized for the rows at hand. Each slot keeps
// the id's hash beside the row's position, so that a probe looks at an id
// only when the hashes agree.
class SessionTable {
 public:
  explicit SessionTable(std::size_t expected) {
    std::size_t size = 16;
    while (size < expected * 2) size *= 2;
    slots_.assign(size, Slot{});
    rows_.reserve(expected);
  }
  ListingRow* find(std::string_view id) {
    const Slot& slot = slots_[slot_of(id, hash_of(id))];
    return slot.row == kEmpty ? nullptr : &rows_[slot.row];
  }
  void add(ListingRow row) {
    if ((rows_.size() + 1) * 2 > slots_.size()) grow();
    std::uint32_t hash = hash_of(*row.id);
    slots_[slot_of(*row.id, hash)] = {hash, static_cast<std::uint32_t>(rows_.size())};
    rows_.push_back(row);
  }
  std::vector<ListingRow>& rows() { return rows_; }

 private:
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t row = kEmpty;
  };
  static std::uint32_t hash_of(std::string_view id) {
    return static_cast<std::uint32_t>(std::hash<std::string_view>{}(id));
  }
  // The slot that holds the id, or the empty one where it would go.
  std::size_t slot_of(std::string_view id, std::uint32_t hash) const {
    std::size_t mask = slots_.size() - 1;
    std::size_t at = hash & mask;
    while (slots_[at].row != kEmpty && (slots_[at].hash != hash || *rows_[slots_[at].row].id != id))
      at = (at + 1) & mask;
    return at;
  }
  void grow() {
    slots_.assign(slots_.size() * 2, Slot{});
    for (std::uint32_t i = 0; i < rows_.size(); ++i) {
      std::uint32_t hash = hash_of(*rows_[i].id);
      slots_[slot_of(*rows_[i].id, hash)] = {hash, i};
    }
  }
  std::vector<Slot> slots_;
  std::vector<ListingRow> rows_;
};

// The first index file named for the id with a non-empty title stands in for
// a session file's fallback title.
void take_index_title(ListingRow& row, std::string_view file_name, const IndexFileFacts& facts) {
  if (!row.session || !row.session->fallback_title || row.index_title) return;
  if (file_name.size() != row.id->size() + 5 || !file_name.starts_with(*row.id)) return;
  if (facts.title && !facts.title->empty()) row.index_title = &*facts.title;
}

// The folders' paths as the start of a filePath value, worked out once per
// listing.
class PathTexts {
 public:
  void append_file_path(std::string& out, const TreeFolder& folder, std::string_view name) {
    auto [it, added] = prefixes_.try_emplace(&folder);
    Prefix& prefix = it->second;
    if (added) {
      prefix.raw = folder.path_text;
      if (prefix.raw.empty() || prefix.raw.back() != '/') prefix.raw.push_back('/');
      append_json_string(prefix.quoted, prefix.raw);
      prefix.quoted.pop_back();
    }
    // A name of a listed file is valid UTF-8; most need no escape.
    if (std::any_of(name.begin(), name.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\'; })) {
      append_json_string(out, prefix.raw + std::string(name));
      return;
    }
    out += prefix.quoted;
    out += name;
    out.push_back('"');
  }

 private:
  struct Prefix {
    std::string raw;     // the folder's path text and a slash
    std::string quoted;  // the same as JSON text, without the closing quotation mark
  };
  std::unordered_map<const TreeFolder*, Prefix> prefixes_;
};

void append_row(std::string& out, const ListingRow& row, const SessionTitles& titles, PathTexts& paths) {
  auto title = titles.empty() ? titles.end() : titles.find(*row.id);
  if (!row.session) {
    json value = *row.index;
    value["filePath"] = text::path_text(row.folder->path_of(*row.file));
    value["pinned"] = row.pinned;
    if (title != titles.end()) value["title"] = title->second;
    out += to_compact(value);
    return;
  }
  const std::string& t = row.session->text;
  out.append(t, 0, row.session->path_at);
  paths.append_file_path(out, *row.folder, row.folder->name(*row.file));
  out.append(t, row.session->path_at, row.session->pinned_at - row.session->path_at);
  out += row.pinned ? "true" : "false";
  out.append(t, row.session->pinned_at, row.session->title_at - row.session->pinned_at);
  if (title != titles.end()) {
    append_json_string(out, title->second);
  } else if (row.index_title) {
    append_json_string(out, *row.index_title);
  } else {
    out.append(t, row.session->title_at, row.session->title_end - row.session->title_at);
  }
  out.append(t, row.session->title_end);
}

// Reads the file again into what is kept of it; an index file's whole value
// is kept too when want_value. Nothing when it cannot be opened or is not a
// regular file.
CachedFile* read_entry(const OpenFolder& dir, const TreeFolder& folder, TreeEntry& entry, std::int64_t now,
                       bool want_value, std::span<char> buffer) {
  auto cached = std::make_unique<CachedFile>();
  OpenFolder::Read outcome;
  if (entry.kind == FileKind::SessionFile) {
    SessionSummarizer summarizer;
    outcome = dir.read_file(folder.c_name(entry), buffer, cached->stamp,
                            [&](std::string_view piece) { return summarizer.feed(piece); });
    if (outcome == OpenFolder::Read::Failed) {
      entry.cached.reset();
      return nullptr;
    }
    if (auto summary = summarizer.finish(outcome == OpenFolder::Read::Partial)) cached->session = row_of(*summary);
    cached->recorded_id = summarizer.header_id();
  } else {
    std::string text;
    outcome = dir.read_file(folder.c_name(entry), buffer, cached->stamp, [&](std::string_view piece) {
      text.append(piece);
      return true;
    });
    if (outcome == OpenFolder::Read::Failed) {
      entry.cached.reset();
      return nullptr;
    }
    // A file read as text must be whole and valid UTF-8.
    if (outcome == OpenFolder::Read::Whole && text::is_valid_utf8(text))
      cached->index = index_facts_of(text, want_value, cached->recorded_id);
  }
  cached->stable = outcome == OpenFolder::Read::Whole && !platform::changed_recently(cached->stamp, now);
  if (outcome == OpenFolder::Read::Whole) cached->watch_epoch = TreeWatch::epoch_for(folder, entry, cached->stamp);
  entry.cached = std::move(cached);
  return entry.cached.get();
}

// Below this many files to read, starting threads costs more than it saves.
constexpr std::size_t kFilesPerReader = 64;
constexpr unsigned kMostReaders = 8;
// Files handed to a reader at a time: neighbours mostly share a folder.
constexpr std::size_t kFilesPerTake = 16;

}  // namespace

CachedFile* SessionCache::fresh(const OpenFolder& dir, const TreeFolder& folder, TreeEntry& entry,
                                std::int64_t now, bool want_value) {
  if (CachedFile* kept = still_valid(dir, folder, entry)) {
    if (!want_value || !kept->index || kept->index->value) return kept;
  }
  if (!buffer_) buffer_ = std::make_unique<char[]>(kReadPiece);
  return read_entry(dir, folder, entry, now, want_value, {buffer_.get(), kReadPiece});
}

void SessionCache::bring_files_up_to_date(std::int64_t now) {
  struct Stale {
    const TreeFolder* folder;
    TreeEntry* entry;
  };
  std::vector<Stale> stale;
  {
    FolderAtHand dir;
    tree_.for_each_file([&](const TreeFolder& folder, TreeEntry& entry) {
      if (!still_valid(dir.at(folder), folder, entry)) stale.push_back({&folder, &entry});
      return true;
    });
  }
  if (stale.empty()) return;

  // Each file is read by one reader into its own entry; the tree itself is
  // not changed meanwhile, and the cache's lock is held throughout.
  std::atomic<std::size_t> next{0};
  std::mutex failure_mutex;
  std::exception_ptr failure;
  auto read_some = [&](std::span<char> buffer) {
    try {
      FolderAtHand dir;
      for (std::size_t from; (from = next.fetch_add(kFilesPerTake)) < stale.size();) {
        for (std::size_t i = from; i < std::min(from + kFilesPerTake, stale.size()); ++i)
          read_entry(dir.at(*stale[i].folder), *stale[i].folder, *stale[i].entry, now, false, buffer);
      }
    } catch (...) {
      std::lock_guard lock(failure_mutex);
      if (!failure) failure = std::current_exception();
      next = stale.size();
    }
  };
  unsigned readers = static_cast<unsigned>(std::min<std::size_t>(
      {std::max(1u, std::thread::hardware_concurrency()), kMostReaders, stale.size() / kFilesPerReader}));
  std::vector<std::thread> helpers;
  std::vector<std::unique_ptr<char[]>> buffers;
  helpers.reserve(readers);
  buffers.reserve(readers);
  for (unsigned k = 1; k < readers; ++k) {
    // Fewer readers when no more threads or buffers can be had: this thread
    // reads whatever the others do not take.
    try {
      buffers.push_back(std::make_unique<char[]>(kReadPiece));
      helpers.emplace_back(read_some, std::span<char>(buffers.back().get(), kReadPiece));
    } catch (const std::exception&) {
      break;
    }
  }
  if (!buffer_) buffer_ = std::make_unique<char[]>(kReadPiece);
  read_some({buffer_.get(), kReadPiece});
  for (auto& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
}

std::optional<json> summarize_session_file(const fs::path& path) {
  OpenFolder dir(path.parent_path().empty() ? fs::path(".") : path.parent_path());
  auto buffer = std::make_unique<char[]>(SessionCache::kReadPiece);
  SessionSummarizer summarizer;
  FileStamp stamp;
  auto outcome = dir.read_file(path.filename().c_str(), {buffer.get(), SessionCache::kReadPiece}, stamp,
                               [&](std::string_view piece) { return summarizer.feed(piece); });
  if (outcome == OpenFolder::Read::Failed) return std::nullopt;
  auto summary = summarizer.finish(outcome == OpenFolder::Read::Partial);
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

bool SessionCache::sorted_rows(const fs::path& sessions, std::vector<ListingRow>& rows) {
  const std::int64_t now = clock_();
  if (!tree_.refresh(sessions, now)) return false;

  const TextList removed_project_list = load_removed_projects();
  const TextList removed_session_list = load_removed_sessions();
  const TextList pinned_list = load_pinned_sessions();
  const TextSet removed_projects(removed_project_list);
  const TextSet removed_sessions(removed_session_list);
  const TextSet pinned(pinned_list);
  SessionTable table(rows_seen_);
  bring_files_up_to_date(now);
  FolderAtHand dir;

  tree_.for_each_file([&](const TreeFolder& folder, TreeEntry& entry) {
    if (entry.kind != FileKind::SessionFile) return true;
    const CachedFile* cached = entry.cached.get();
    if (!cached || !cached->session) return true;
    const SessionRow& session = *cached->session;
    const std::string& id = *cached->recorded_id;
    if (removed_projects.contains(session.project)) return true;
    if (removed_sessions.contains(id)) return true;
    ListingRow* row = table.find(id);
    if (!row) {
      table.add({&id, &session, &folder, &entry, nullptr, false, {}, nullptr});
    } else if (session.message_count >= row->message_count()) {
      *row = {&id, &session, &folder, &entry, nullptr, false, {}, nullptr};
    }
    return true;
  });

  tree_.for_each_file([&](const TreeFolder& folder, TreeEntry& entry) {
    if (entry.kind != FileKind::IndexFile) return true;
    CachedFile* cached = entry.cached.get();
    if (!cached || !cached->index) return true;
    const IndexFileFacts* facts = cached->index.get();
    if (facts->project && removed_projects.contains(*facts->project)) return true;
    if (!cached->recorded_id || removed_sessions.contains(*cached->recorded_id)) return true;
    if (ListingRow* row = table.find(*cached->recorded_id)) {
      take_index_title(*row, folder.name(entry), *facts);
      return true;
    }
    // Listed from the index file itself: its whole value is needed.
    if (!facts->value) cached = fresh(dir.at(folder), folder, entry, now, true);
    if (!cached || !cached->recorded_id || !cached->index || !cached->index->value) return true;
    table.add({&*cached->recorded_id, nullptr, &folder, &entry, cached->index->value.get(), false, {}, nullptr});
    return true;
  });

  rows = std::move(table.rows());
  rows_seen_ = rows.size();
  for (auto& row : rows) {
    row.pinned = pinned.contains(*row.id);
    if (row.session) {
      row.updated_at = row.session->updated_at;
    } else if (auto it = row.index->find("updatedAt"); it != row.index->end() && it->is_string()) {
      row.updated_at = it->get_ref<const std::string&>();
    }
  }
  // Pinned first, then the latest updatedAt first; ties keep the table's order.
  std::stable_sort(rows.begin(), rows.end(), [](const ListingRow& a, const ListingRow& b) {
    if (a.pinned != b.pinned) return a.pinned;
    return b.updated_at < a.updated_at;
  });
  return true;
}

std::string SessionCache::list_text(const fs::path& sessions) {
  std::lock_guard lock(mutex_);
  std::vector<ListingRow> rows;
  if (!sorted_rows(sessions, rows)) return "[]";
  SessionTitles titles = load_session_titles();
  std::string out;
  out.reserve(reply_bytes_ + 64);
  out.push_back('[');
  PathTexts paths;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) out.push_back(',');
    append_row(out, rows[i], titles, paths);
  }
  out.push_back(']');
  reply_bytes_ = out.size();
  return out;
}

std::vector<std::pair<std::string, std::string>> SessionCache::projects(const fs::path& sessions) {
  std::lock_guard lock(mutex_);
  std::vector<ListingRow> rows;
  std::vector<std::pair<std::string, std::string>> out;
  if (!sorted_rows(sessions, rows)) return out;
  // Most rows share their project with an earlier one: the working folder is
  // read only for the first row of each.
  std::unordered_set<std::string_view> seen;
  for (const auto& row : rows) {
    std::string_view project;
    if (row.session) {
      project = row.session->project;
    } else if (auto it = row.index->find("project"); it != row.index->end() && it->is_string()) {
      project = it->get_ref<const std::string&>();
    }
    if (project.empty() || !seen.insert(project).second) continue;
    std::string cwd;
    if (row.session) {
      const SessionRow& r = *row.session;
      cwd = json_string_value(std::string_view(r.text).substr(r.cwd_at, r.cwd_end - r.cwd_at)).value_or("");
    } else {
      cwd = string_member(*row.index, "cwd").value_or("");
    }
    out.emplace_back(std::string(project), std::move(cwd));
  }
  return out;
}

json SessionCache::list(const fs::path& sessions) { return parse_json(list_text(sessions)).value(); }

Result<JsonText> list_shared_sessions_text() {
  fs::path sessions = sessions_dir();
  if (!metadata_readable(sessions)) return JsonText{"[]"};
  return JsonText{shared_session_cache().list_text(sessions)};
}

Result<json> list_shared_sessions() {
  auto text = list_shared_sessions_text();
  return parse_json(text->text).value();
}

std::vector<std::pair<std::string, std::string>> listed_session_projects() {
  fs::path sessions = sessions_dir();
  if (!metadata_readable(sessions)) return {};
  return shared_session_cache().projects(sessions);
}

}  // namespace torvane::storage
