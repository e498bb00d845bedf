#pragma once
// The registry of the user's projects, projects.json in the storage root, and
// the pieces the project listing is made of: branch lookup and project order.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"

namespace torvane::storage {

struct ProjectItem {
  std::string name;
  std::string path;
  bool pinned = false;
  std::optional<std::string> branch;

  bool operator==(const ProjectItem&) const = default;
};

std::filesystem::path projects_file();

// The record as a JSON object: name, path, pinned and, when there is one, branch.
ordered_json project_item_json(const ProjectItem& item);
std::string serialize_project_item(const ProjectItem& item);

// Strict reading of projects.json's text: an array of records, each an
// object (name, path, pinned required; branch a string, null or absent; a
// repeated member refused) or the four-element array [name, path, pinned, branch].
Result<std::vector<ProjectItem>> parse_projects(std::string_view text);

// The stored list; empty when the file is missing or unusable.
std::vector<ProjectItem> load_projects();

// Replaces projects.json whole with the list, written pretty; the error is
// "Failed to write projects.json: {system text}".
Status save_projects(const std::vector<ProjectItem>& items);

// The list a writer starts from. When projects.json exists but cannot be read
// or parsed, it is first moved aside to "projects.json.unreadable" (or
// "projects.json.unreadable-{n}" for the first free n) so that the entries it
// holds are never overwritten; nothing back means that could not be done and
// the writer must leave projects.json alone.
std::optional<std::vector<ProjectItem>> load_projects_for_change();

// The folder's git branch: nothing for an empty or missing folder or when git
// cannot be started, "main" when git fails or prints nothing.
std::optional<std::string> current_git_branch(std::string_view folder);

// Pinned first, then by the fully lower-cased names, byte by byte.
bool compare_projects(const ProjectItem& a, const ProjectItem& b);

}  // namespace torvane::storage
