// Removing a project: registry entry, side lists and its sessions.
#include <algorithm>

#include "base/path_text.hpp"
#include "base/text.hpp"
#include "storage/file_text.hpp"
#include "storage/projects/project_commands.hpp"
#include "storage/projects/project_registry.hpp"
#include "storage/sessions/session_files.hpp"
#include "storage/sessions/session_listing.hpp"
#include "storage/side_lists.hpp"
#include "storage/storage_root.hpp"
#include "storage/store_text.hpp"

namespace torvane::storage {
namespace fs = std::filesystem;
namespace {

// The ids the walk changes, and whether each list needs saving.
struct SessionLists {
  TextList pinned = load_pinned_sessions();
  TextList removed = load_removed_sessions();
  bool pinned_changed = false;
  bool removed_changed = false;

  // Moves a session from pinned to removed. The pinned flag is set whether or not the id was in
  // the list, so one call is enough to have that list written again by save().
  void forget(const std::string& id) {
    std::erase(pinned, id);
    pinned_changed = true;
    record_removed(id);
  }
  // An id already in the list returns before the flag is touched, so it is not entered twice and
  // does not cause a write by itself.
  void record_removed(const std::string& id) {
    if (list_contains(removed, id)) return;
    removed.push_back(id);
    removed_changed = true;
  }
  // Writes just the lists whose flag is set, pinned first. If that write fails, its error is
  // returned and the removed list is not tried.
  Status save() const {
    if (pinned_changed) {
      if (auto saved = save_pinned_sessions(pinned); !saved) return saved;
    }
    if (removed_changed) return save_removed_sessions(removed);
    return {};
  }
};

// A summary without a string "id" leaves both lists as they are; the callers delete the file
// either way.
void forget_summary_id(const json& summary, SessionLists& lists) {
  auto id = summary.find("id");
  if (id != summary.end() && id->is_string()) lists.forget(id->get<std::string>());
}

// The whole name must match, case included. A session whose "project" is absent or not a string
// belongs to no project and so is kept.
bool belongs_to(const json& summary, const std::string& name) {
  auto project = summary.find("project");
  return project != summary.end() && project->is_string() && project->get<std::string>() == name;
}

// Reads the folder to its end before returning, so the callers delete files from a finished list
// and not under a running iterator. Both an empty folder and one that cannot be opened give an
// empty vector; "listed" tells them apart. An error midway keeps the entries gathered so far and
// leaves "listed" true.
std::vector<fs::directory_entry> list_folder(const fs::path& folder, bool& listed) {
  std::vector<fs::directory_entry> entries;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  listed = !ec;
  if (ec) return entries;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    entries.push_back(*it);
  }
  return entries;
}

// The project's own folder, named exactly as the project: deleted whole.
void remove_own_folder(const fs::path& folder, SessionLists& lists) {
  bool listed = false;
  for (const auto& entry : list_folder(folder, listed)) {
    const std::string file_name = text::path_text(entry.path().filename());
    // The file is not parsed here; a pinned id is dropped when it occurs anywhere in the file
    // name, so "17_ab.jsonl" unpins "ab".
    std::erase_if(lists.pinned, [&](const std::string& id) { return file_name.find(id) != std::string::npos; });
    lists.pinned_changed = true;
    // The id is what follows the first underscore, less its endings: "17_ab.jsonl" gives "ab", and
    // "17_a_b.json" gives "a_b". A name without an underscore records no removed id, and
    // "17_.jsonl" leaves an empty one, which is skipped.
    auto underscore = file_name.find('_');
    if (underscore == std::string::npos) continue;
    std::string id = file_name.substr(underscore + 1);
    while (text::ends_with(id, ".jsonl")) id.resize(id.size() - 6);
    while (text::ends_with(id, ".json")) id.resize(id.size() - 5);
    if (!id.empty()) lists.record_removed(id);
  }
  std::error_code ec;
  fs::remove_all(folder, ec);
}

// Deletes the files of the folder whose session belongs to the project;
// sessions of other projects stay.
void remove_sessions_in(const fs::path& folder, const std::string& name, SessionLists& lists) {
  bool listed = false;
  for (const auto& entry : list_folder(folder, listed)) {
    const fs::path& file = entry.path();
    if (!has_extension(file, "jsonl") && !has_extension(file, "json")) continue;
    // A file that yields no summary cannot be tied to the project, so it stays.
    auto summary = summarize_session_file(file);
    if (!summary || !belongs_to(*summary, name)) continue;
    forget_summary_id(*summary, lists);
    std::error_code ec;
    fs::remove(file, ec);
  }
}

// Handles a JSON file lying directly in the sessions folder. One that cannot be read or parsed, is
// not an object or names another project is left in place.
void remove_index_file(const fs::path& file, const std::string& name, SessionLists& lists) {
  auto text = read_text_file(file);
  if (!text) return;
  auto value = parse_json(*text);
  if (!value || !value->is_object() || !belongs_to(*value, name)) return;
  forget_summary_id(*value, lists);
  std::error_code ec;
  fs::remove(file, ec);
}

// Adds the paths of the entries being dropped to removed_projects, which the caller must save
// afterwards. A missing projects.json, or one that must be left alone, counts as success, so the
// removal goes on to the side lists and sessions.
Status update_registry(const std::string& name, TextList& removed_projects) {
  if (!metadata_readable(projects_file())) return {};
  auto items = load_projects_for_change();
  if (!items) return {};
  // Paths have to be gathered before the erase below. Removing "demo" with the path "/work/demo"
  // puts that path in the list beside the name the caller added.
  for (const auto& item : *items) {
    if (item.name == name && !item.path.empty() && !list_contains(removed_projects, item.path))
      removed_projects.push_back(item.path);
  }
  std::erase_if(*items, [&](const ProjectItem& p) { return p.name == name || p.path == name; });
  return save_projects(*items);
}

Status remove_project_sessions(const std::string& name) {
  const fs::path sessions = sessions_dir();
  if (!metadata_readable(sessions)) return {};
  // One set of lists serves the whole walk, so each side list is written at most once, at the end.
  SessionLists lists;
  bool listed = false;
  const auto entries = list_folder(sessions, listed);
  if (!listed) return {};
  const std::string folder_end = "-" + name + "--";
  for (const auto& entry : entries) {
    std::error_code ec;
    const std::string entry_name = text::path_text(entry.path().filename());
    if (entry.is_directory(ec)) {
      if (entry_name == name) {
        remove_own_folder(entry.path(), lists);
      } else {
        // A folder that only ends like the project's ("--work-demo--" for
        // demo) may as well belong to "my-demo": every session in it is
        // checked on its own, and the folder goes once nothing is left.
        remove_sessions_in(entry.path(), name, lists);
        // fs::remove does not delete a folder that has content, so a file arriving after the
        // emptiness check keeps its folder.
        if (text::ends_with(entry_name, folder_end) && fs::is_empty(entry.path(), ec) && !ec)
          fs::remove(entry.path(), ec);
      }
    } else if (has_extension(entry.path(), "json")) {
      remove_index_file(entry.path(), name, lists);
    }
  }
  return lists.save();
}

}  // namespace

// The steps build on each other: the trimmed name enters the removed list, update_registry adds
// the matching paths, and only then is that list saved. A blank name returns null before any list
// is loaded.
Result<json> remove_project(const std::string& raw_name) {
  const std::string name(text::trim(raw_name));
  if (name.empty()) return json(nullptr);
  TextList removed = load_removed_projects();
  if (!list_contains(removed, name)) removed.push_back(name);
  // A write that fails ends the removal there, before anything is deleted
  // that the lists no longer record.
  if (auto saved = update_registry(name, removed); !saved) return err(saved.error());
  if (auto saved = save_removed_projects(removed); !saved) return err(saved.error());
  if (auto saved = remove_project_sessions(name); !saved) return err(saved.error());
  return json(nullptr);
}

}  // namespace torvane::storage
