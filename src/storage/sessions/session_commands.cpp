// pin_session, rename_session and remove_session: changes to one session.
#include <algorithm>

#include "base/text.hpp"
#include "storage/file_text.hpp"
#include "storage/line_reader.hpp"
#include "storage/sessions/session_commands.hpp"
#include "storage/sessions/session_files.hpp"
#include "storage/side_lists.hpp"
#include "storage/storage_root.hpp"

namespace fs = std::filesystem;

namespace torvane::storage {

namespace {

std::vector<fs::path> collected_session_files() {
  std::vector<fs::path> paths;
  fs::path sessions = sessions_dir();
  if (metadata_readable(sessions)) collect_session_files(sessions, paths);
  return paths;
}

bool has_id(const json& value, const std::string& id) {
  if (!value.is_object()) return false;
  auto it = value.find("id");
  return it != value.end() && it->is_string() && it->get<std::string>() == id;
}

// The id that an index file or a session file's header line records.
bool records_session(const fs::path& path, const std::string& id) {
  if (has_extension(path, "json")) {
    auto text = read_text_file(path);
    if (!text) return false;
    auto doc = parse_json(*text);
    return doc && has_id(*doc, id);
  }
  if (has_extension(path, "jsonl")) {
    auto reader = LineReader::open(path);
    if (!reader) return false;
    std::string line, error;
    if (reader->next(line, error) != LineReader::Outcome::Line) return false;
    auto header = parse_json(line);
    return header && has_id(*header, id);
  }
  return false;
}

void remove_all(TextList& list, const std::string& text) {
  list.erase(std::remove(list.begin(), list.end(), text), list.end());
}

}  // namespace

Result<json> pin_session(const std::string& session_id, bool pinned) {
  std::string id(text::trim(session_id));
  if (id.empty()) return json(nullptr);
  TextList ids = load_pinned_sessions();
  if (pinned) {
    if (!list_contains(ids, id)) ids.push_back(id);
  } else {
    remove_all(ids, id);
  }
  if (auto saved = save_pinned_sessions(ids); !saved) return err(saved.error());
  return json(nullptr);
}

Result<json> rename_session(const std::string& session_id, const std::string& new_title) {
  std::string id(text::trim(session_id));
  std::string title(text::trim(new_title));
  if (id.empty()) return err("Session ID cannot be empty");
  if (title.empty()) return err("Session title cannot be empty");

  SessionTitles titles = load_session_titles();
  titles[id] = title;
  if (auto saved = save_session_titles(titles); !saved) return err(saved.error());

  // Only the session's own index file takes the title: its name is the id.
  for (const auto& path : collected_session_files()) {
    if (!has_extension(path, "json") || !file_named_for_session(path, id)) continue;
    auto text = read_text_file(path);
    if (!text) continue;
    auto doc = parse_json(*text);
    if (!doc || !doc->is_object()) continue;
    (*doc)["title"] = title;
    if (auto saved = replace_text_file(path, to_pretty(*doc)); !saved) return err(saved.error());
  }
  return json(nullptr);
}

Result<json> remove_session(const std::string& session_id) {
  std::string id(text::trim(session_id));
  if (id.empty()) return json(nullptr);

  TextList removed = load_removed_sessions();
  if (!list_contains(removed, id)) {
    removed.push_back(id);
    if (auto saved = save_removed_sessions(removed); !saved) return err(saved.error());
  }
  TextList pinned = load_pinned_sessions();
  remove_all(pinned, id);
  if (auto saved = save_pinned_sessions(pinned); !saved) return err(saved.error());

  // A file goes when it is named for the session or records its id; an id
  // that merely appears somewhere in a path (in a folder name, inside another
  // id) deletes nothing.
  for (const auto& path : collected_session_files()) {
    if (file_named_for_session(path, id) || records_session(path, id)) {
      std::error_code ec;
      fs::remove(path, ec);
    }
  }

  SessionTitles titles = load_session_titles();
  if (titles.erase(id) > 0) {
    if (auto saved = save_session_titles(titles); !saved) return err(saved.error());
  }
  return json(nullptr);
}

}  // namespace torvane::storage
