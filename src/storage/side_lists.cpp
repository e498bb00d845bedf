/*
 * Loads and saves the session titles and three lists of texts as JSON documents in the storage
 * root. Loads share one helper that turns a failure to find, read or parse the file into no
 * document, so callers cannot tell a broken file from an empty one. Saves write the whole value,
 * so a change means loading, editing the returned copy and saving it back.
 */
#include "storage/side_lists.hpp"

#include <algorithm>
#include <optional>

#include "base/json.hpp"
#include "storage/file_text.hpp"
#include "storage/storage_root.hpp"

namespace fs = std::filesystem;

namespace torvane::storage {

namespace {

constexpr const char* kTitles = "session_titles.json";
constexpr const char* kPinned = "pinned_sessions.json";
constexpr const char* kRemovedProjects = "removed_projects.json";
constexpr const char* kRemovedSessions = "removed_sessions.json";

std::optional<json> load_document(const char* name) {
  fs::path path = storage_root_dir() / name;
  if (!metadata_readable(path)) return std::nullopt;
  auto text = read_text_file(path);
  if (!text) return std::nullopt;
  auto doc = parse_json(*text);
  if (!doc) return std::nullopt;
  return std::move(*doc);
}

TextList load_list(const char* name) {
  auto doc = load_document(name);
  if (!doc || !doc->is_array()) return {};
  TextList list;
  for (const auto& v : *doc) {
    // One element of another type discards the whole list: ["a", 1] loads as empty, not as "a".
    if (!v.is_string()) return {};
    list.push_back(v.get<std::string>());
  }
  return list;
}

Status save_document(const char* name, const json& value) {
  return replace_text_file(storage_root_dir() / name, to_pretty(value));
}

Status save_list(const char* name, const TextList& list) { return save_document(name, json(list)); }

}  // namespace

SessionTitles load_session_titles() {
  auto doc = load_document(kTitles);
  if (!doc || !doc->is_object()) return {};
  SessionTitles titles;
  for (const auto& [id, title] : doc->items()) {
    // As with the lists, one title that is not a string empties the whole result.
    if (!title.is_string()) return {};
    titles[id] = title.get<std::string>();
  }
  return titles;
}

Status save_session_titles(const SessionTitles& titles) {
  // Starting from an object makes an empty map save as {}; a default json value would be written
  // as null.
  json doc = json::object();
  for (const auto& [id, title] : titles) doc[id] = title;
  return save_document(kTitles, doc);
}

TextList load_pinned_sessions() { return load_list(kPinned); }
Status save_pinned_sessions(const TextList& ids) { return save_list(kPinned, ids); }
TextList load_removed_projects() { return load_list(kRemovedProjects); }
Status save_removed_projects(const TextList& names) { return save_list(kRemovedProjects, names); }
TextList load_removed_sessions() { return load_list(kRemovedSessions); }
Status save_removed_sessions(const TextList& ids) { return save_list(kRemovedSessions, ids); }

bool list_contains(const TextList& list, const std::string& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

}  // namespace torvane::storage
