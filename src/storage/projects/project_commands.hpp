#pragma once
// Bodies of the store's project and system-tool commands, one per
// command name, with the parameters the dispatcher reads from the page's
// arguments. Each returns the reply value or the error text the page receives.
#include <functional>
#include <optional>
#include <string>

#include "base/json.hpp"
#include "base/result.hpp"

namespace torvane::storage {

// Array of ProjectItem (members in declared order); never fails.
Result<ordered_json> list_all_projects();
// The new ProjectItem, or "Project name cannot be empty".
Result<ordered_json> create_new_project(const std::string& name, const std::string& path);
// null; never fails.
Result<json> pin_project(const std::string& name, bool pinned);
// null; never fails.
Result<json> remove_project(const std::string& name);

// null, or "Failed to open in Explorer: {}".
Result<json> reveal_in_finder(const std::string& path);
// The new worktree's path as text.
Result<json> create_permanent_worktree(const std::string& project_path, const std::string& worktree_name);

// Asks the user for a folder through chooser, which blocks until the dialog
// closes and gives the folder, nothing when cancelled, or an error text.
using FolderChooser = std::function<Result<std::optional<std::string>>()>;
// The chosen folder's path as text, or null; "Failed to run folder chooser: {}".
Result<json> select_project_folder(const FolderChooser& chooser);

}  // namespace torvane::storage
