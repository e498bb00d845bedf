// pin_session, rename_session and remove_session: changes to one session.
#include <algorithm>

#include "base/text.hpp"
#include "storage/file_text.hpp"
#include "storage/sessions/session_cache.hpp"
#include "storage/sessions/session_commands.hpp"
#include "storage/side_lists.hpp"
#include "storage/storage_root.hpp"

namespace fs = std::filesystem;

namespace torvane::storage {

namespace {

// Whether any was removed.
bool remove_all(TextList& list, const std::string& text) { return std::erase(list, text) > 0; }

}  // namespace

Result<json> pin_session(const std::string& session_id, bool pinned) {
  std::string id(text::trim(session_id));
  if (id.empty()) return json(nullptr);
  TextList ids = load_pinned_sessions();
  if (pinned) {
    if (!list_contains(ids, id)) ids.push_back(id);
  } else {
    (void)remove_all(ids, id);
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
  fs::path sessions = sessions_dir();
  if (!metadata_readable(sessions)) return json(nullptr);
  for (const auto& path : shared_session_cache().index_files_named_for(sessions, id)) {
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
  // Each side list is written only when it changes: every save is a flushed
  // replace, and the window waits for this command.
  TextList pinned = load_pinned_sessions();
  if (remove_all(pinned, id)) {
    if (auto saved = save_pinned_sessions(pinned); !saved) return err(saved.error());
  }

  // A file goes when it is named for the session or records its id; an id
  // that merely appears somewhere in a path (in a folder name, inside another
  // id) deletes nothing.
  if (fs::path sessions = sessions_dir(); metadata_readable(sessions)) {
    for (const auto& path : shared_session_cache().files_of_session(sessions, id)) {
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
