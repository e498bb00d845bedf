// list_shared_sessions and the summary of one session file.
#include "storage/sessions/session_listing.hpp"

#include <algorithm>
#include <unordered_map>

#include "base/path_text.hpp"
#include "base/text.hpp"
#include "storage/file_text.hpp"
#include "storage/json_scan.hpp"
#include "storage/line_reader.hpp"
#include "storage/sessions/session_commands.hpp"
#include "storage/sessions/session_files.hpp"
#include "storage/side_lists.hpp"
#include "storage/storage_root.hpp"
#include "storage/store_text.hpp"

namespace fs = std::filesystem;

namespace torvane::storage {

namespace {

constexpr std::size_t kTitleChars = 60;

// The first line of a text; nothing for the empty text.
std::optional<std::string> first_line(const std::string& s) {
  if (s.empty()) return std::nullopt;
  std::string line = s.substr(0, s.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// The first line of a message's content when the message is the user's.
// The line was checked whole, so its parts are valid JSON.
std::optional<std::string> user_title_line(std::string_view message) {
  static constexpr std::string_view kMessageKeys[] = {"role", "content"};
  std::optional<std::string_view> found[2];
  if (!scan_json(message, kMessageKeys, found) || !found[0] || !found[1]) return std::nullopt;
  if (json_string_value(*found[0]) != "user") return std::nullopt;
  std::string_view content = *found[1];
  if (content.front() == '"') return first_line(*json_string_value(content));
  std::optional<std::string> line;
  if (content.front() == '[') {
    // The first part of type "text" whose text is a string.
    static constexpr std::string_view kPartKeys[] = {"type", "text"};
    for_each_json_element(content, [&](std::string_view part) {
      std::optional<std::string_view> members[2];
      if (!scan_json(part, kPartKeys, members) || !members[0] || !members[1]) return true;
      if (json_string_value(*members[0]) != "text") return true;
      auto text = json_string_value(*members[1]);
      if (!text) return true;
      line = first_line(*text);
      return false;
    });
  }
  return line;
}

// The first n code points of valid UTF-8 text, and whether it had more.
std::string first_chars(const std::string& s, std::size_t n, bool& cut) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
    if (count == n) {
      cut = true;
      return s.substr(0, i);
    }
    ++count;
  }
  cut = false;
  return s;
}

// The first 8 bytes of the id, cut back to a character boundary.
std::string short_id(const std::string& id) { return std::string(text::utf8_prefix(id, 8)); }

std::string session_title(const std::optional<std::string>& found, const std::string& id,
                          const std::string& cwd, const std::string& project) {
  if (found && !found->empty()) {
    bool cut;
    std::string head = first_chars(*found, kTitleChars, cut);
    return cut ? head + "..." : head;
  }
  if (!cwd.empty()) return project + " (" + short_id(id) + ")";
  return "Session " + short_id(id);
}

std::uint64_t message_count_of(const json& summary) {
  auto it = summary.find("messageCount");
  if (it == summary.end() || !it->is_number_integer()) return 0;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  auto v = it->get<std::int64_t>();
  return v < 0 ? 0 : static_cast<std::uint64_t>(v);
}

// A session file's summary, and whether its title is the fallback made from
// the project and id because no user message gave one.
struct FileSummary {
  json summary;
  bool fallback_title = false;
};

// The listing's table: one summary per id, kept in the order of arrival.
class SummaryTable {
 public:
  using Entry = FileSummary;
  Entry* find(const std::string& id) {
    auto it = index_.find(id);
    return it == index_.end() ? nullptr : &entries_[it->second];
  }
  void add(const std::string& id, json summary, bool fallback_title) {
    index_.emplace(id, entries_.size());
    entries_.push_back({std::move(summary), fallback_title});
  }
  std::vector<json> take_summaries() {
    std::vector<json> out;
    out.reserve(entries_.size());
    for (auto& e : entries_) out.push_back(std::move(e.summary));
    return out;
  }
  std::vector<Entry>& entries() { return entries_; }

 private:
  std::unordered_map<std::string, std::size_t> index_;
  std::vector<Entry> entries_;
};

// A session that this program created keeps the title it was given in its
// index file only; the session file knows it only once a user message exists.
void take_index_title(SummaryTable::Entry& entry, const fs::path& index_path, const json& index,
                      const std::string& id) {
  if (!entry.fallback_title || index_path.filename() != id + ".json") return;
  auto title = string_member(index, "title");
  if (!title || title->empty()) return;
  entry.summary["title"] = *title;
  entry.fallback_title = false;
}

std::optional<FileSummary> summarize(const fs::path& path) {
  auto reader = LineReader::open(path);
  if (!reader) return std::nullopt;
  std::string line, error;
  if (reader->next(line, error) != LineReader::Outcome::Line) return std::nullopt;
  auto header = parse_json(line);
  if (!header || string_member(*header, "type") != "session") return std::nullopt;
  auto id = string_member(*header, "id");
  if (!id) return std::nullopt;
  std::string created = string_member(*header, "timestamp").value_or("");
  std::string cwd = string_member(*header, "cwd").value_or("");

  std::string updated = created;
  std::uint64_t count = 0;
  std::optional<std::string> title;
  // Only three members of each line matter, so lines are checked as JSON
  // without being built into values.
  static constexpr std::string_view kKeys[] = {"timestamp", "type", "message"};
  std::optional<std::string_view> found[3];
  for_each_trimmed_line(*reader, [&](std::string_view text) {
    if (!scan_json(text, kKeys, found)) return;
    if (found[0]) {
      if (auto stamp = json_string_value(*found[0])) updated = std::move(*stamp);
    }
    if (!found[1] || json_string_value(*found[1]) != "message") return;
    ++count;
    if (!title && found[2]) {
      if (auto first = user_title_line(*found[2])) title = std::string(text::trim(*first));
    }
  });
  std::string project = project_name_of(cwd);
  json summary = {{"createdAt", created},
                  {"cwd", cwd},
                  {"engine", "pi"},
                  {"filePath", text::path_text(path)},
                  {"id", *id},
                  {"messageCount", count},
                  {"project", project},
                  {"title", session_title(title, *id, cwd, project)},
                  {"updatedAt", updated}};
  return FileSummary{std::move(summary), !title || title->empty()};
}

}  // namespace

std::optional<json> summarize_session_file(const fs::path& path) {
  auto file = summarize(path);
  if (!file) return std::nullopt;
  return std::move(file->summary);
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

Result<json> list_shared_sessions() {
  fs::path sessions = sessions_dir();
  if (!metadata_readable(sessions)) return json::array();

  std::vector<fs::path> paths;
  collect_session_files(sessions, paths);
  TextList removed_projects = load_removed_projects();
  TextList removed_sessions = load_removed_sessions();
  TextList pinned = load_pinned_sessions();
  SummaryTable table;

  for (const auto& path : paths) {
    if (!has_extension(path, "jsonl")) continue;
    auto file = summarize(path);
    if (!file) continue;
    json& summary = file->summary;
    if (list_contains(removed_projects, summary["project"].get<std::string>())) continue;
    std::string id = summary["id"].get<std::string>();
    if (list_contains(removed_sessions, id)) continue;
    auto* entry = table.find(id);
    if (!entry) {
      table.add(id, std::move(summary), file->fallback_title);
    } else if (message_count_of(summary) >= message_count_of(entry->summary)) {
      *entry = {std::move(summary), file->fallback_title};
    }
  }

  for (const auto& path : paths) {
    if (!has_extension(path, "json")) continue;
    auto text = read_text_file(path);
    if (!text) continue;
    auto doc = parse_json(*text);
    if (!doc) continue;
    auto project = string_member(*doc, "project");
    if (project && list_contains(removed_projects, *project)) continue;
    auto id = string_member(*doc, "id");
    if (!id || list_contains(removed_sessions, *id)) continue;
    if (auto* entry = table.find(*id)) {
      take_index_title(*entry, path, *doc, *id);
      continue;
    }
    (*doc)["filePath"] = text::path_text(path);
    table.add(*id, std::move(*doc), false);
  }

  SessionTitles titles = load_session_titles();
  for (auto& e : table.entries()) {
    json& entry = e.summary;
    std::string id = entry["id"].get<std::string>();
    entry["pinned"] = list_contains(pinned, id);
    if (auto t = titles.find(id); t != titles.end()) entry["title"] = t->second;
  }
  std::vector<json> entries = table.take_summaries();
  std::stable_sort(entries.begin(), entries.end(), compare_sessions);
  return json(entries);
}

}  // namespace torvane::storage
