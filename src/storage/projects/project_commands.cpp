// The project listing, creation and pinning commands.
#include <algorithm>
#include <unordered_map>

#include "base/path_text.hpp"
#include "base/text.hpp"
#include "platform/home.hpp"
#include "storage/projects/project_commands.hpp"
#include "storage/projects/project_registry.hpp"
#include "storage/sessions/session_commands.hpp"
#include "storage/side_lists.hpp"
#include "storage/store_text.hpp"

namespace torvane::storage {
namespace fs = std::filesystem;
namespace {

// Without a home folder the name itself is the path, relative to the working folder of the
// process.
fs::path default_project_folder(const std::string& name) {
  if (auto home = platform::home_dir()) return *home / ".torvane" / "workspaces" / name;
  return fs::path(name);
}

}  // namespace

Result<ordered_json> list_all_projects() {
  const TextList removed = load_removed_projects();
  std::unordered_map<std::string, ProjectItem> table;
  // The table is keyed by name, so of several entries with one name the last stays.
  for (auto& item : load_projects()) {
    if (list_contains(removed, item.name)) continue;
    table.insert_or_assign(item.name, item);
  }
  // Sessions only add names the registry lacks, so a stored path and pin win over what the
  // sessions say. A removed name stays hidden from either source.
  for (auto& [project, cwd] : listed_session_projects()) {
    if (table.count(project) != 0 || list_contains(removed, project)) continue;
    table.emplace(project, ProjectItem{project, cwd, false, current_git_branch(cwd)});
  }
  std::vector<ProjectItem> items;
  items.reserve(table.size());
  for (auto& entry : table) items.push_back(std::move(entry.second));
  // The hash table has no useful order of its own; the sort puts pinned projects first and then
  // goes by name.
  std::stable_sort(items.begin(), items.end(), compare_projects);
  ordered_json out = ordered_json::array();
  for (const auto& item : items) out.push_back(project_item_json(item));
  return out;
}

Result<ordered_json> create_new_project(const std::string& raw_name, const std::string& raw_path) {
  const std::string name(text::trim(raw_name));
  const std::string path(text::trim(raw_path));
  if (name.empty()) return err("Project name cannot be empty");

  // list_all_projects would hide a name that is still on the removed list, so creating the project
  // takes it off first. The list is written only when it held the name.
  TextList removed = load_removed_projects();
  if (list_contains(removed, name)) {
    std::erase(removed, name);
    if (auto saved = save_removed_projects(removed); !saved) return err(saved.error());
  }

  std::string folder = path;
  std::error_code ec;
  if (!path.empty()) {
    if (!fs::exists(fs::status(path, ec))) fs::create_directories(path, ec);
  } else {
    // The name becomes one folder inside the workspaces folder; it must not
    // lead anywhere else.
    if (name.find('/') != std::string::npos || name == "." || name == "..")
      return err("Project name cannot contain \"/\" or be \".\" or \"..\"");
    const fs::path made = default_project_folder(name);
    fs::create_directories(made, ec);
    folder = text::path_text(made);
  }
  ProjectItem item{name, folder, false, current_git_branch(folder)};

  // Loads through the variant that sets an unreadable file aside, since the save below would
  // otherwise overwrite it. An entry of the same name is replaced, so the name is held once and a
  // project created again starts unpinned.
  if (auto items = load_projects_for_change()) {
    std::erase_if(*items, [&](const ProjectItem& p) { return p.name == name; });
    items->push_back(item);
    if (auto saved = save_projects(*items); !saved) return err(saved.error());
  }
  return project_item_json(item);
}

Result<json> pin_project(const std::string& name, bool pinned) {
  auto items = load_projects_for_change();
  // No list means the unreadable file is still in its place; saving now would destroy it.
  if (!items) return json(nullptr);
  auto it = std::find_if(items->begin(), items->end(), [&](const ProjectItem& p) { return p.name == name; });
  if (it != items->end()) {
    it->pinned = pinned;
  } else {
    // A name the registry does not hold comes from sessions: keep the working
    // folder the listing shows for it (empty when no session names it).
    std::string path;
    for (auto& [project, cwd] : listed_session_projects()) {
      if (project == name) path = cwd;
    }
    items->push_back(ProjectItem{name, path, pinned, std::nullopt});
  }
  if (auto saved = save_projects(*items); !saved) return err(saved.error());
  return json(nullptr);
}

}  // namespace torvane::storage
