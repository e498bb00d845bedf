/*
 * Keeps the project list as a JSON array in one file under the storage root and converts it to
 * ProjectItem values and back. Reading goes through read_stored_projects, which tells a missing
 * file from an unusable one. load_projects drops that difference and suits display; a caller that
 * means to call save_projects must start from load_projects_for_change, which first moves an
 * unusable file out of the way. The branch lookup and the listing order stand apart from the file.
 */
#include "storage/projects/project_registry.hpp"

#include <set>

#include "base/log.hpp"
#include "base/process.hpp"
#include "base/text.hpp"
#include "storage/file_text.hpp"
#include "storage/storage_root.hpp"

namespace torvane::storage {
namespace fs = std::filesystem;
namespace {

constexpr const char* kProjectsFile = "projects.json";

// Notes a repeated member of a record object (the objects directly inside the
// top-level array); members of other objects are not records.
class RepeatedMemberCheck {
 public:
  // Returns true for every event, so that nothing is dropped from the parsed value. A finished
  // json object holds one value per key, so a repeat can only be noticed during the parse.
  bool operator()(int depth, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
        // Nested objects are pushed too, so that the size tells how many objects are open.
        keys_.emplace_back();
        break;
      case json::parse_event_t::object_end:
        if (!keys_.empty()) keys_.pop_back();
        break;
      case json::parse_event_t::key:
        // Depth 2 is the top-level array plus the record, and a single open object rules out
        // nested ones. insert reports whether the key was new.
        if (depth == 2 && keys_.size() == 1 && parsed.is_string() &&
            !keys_.back().insert(parsed.get<std::string>()).second) {
          const auto& key = parsed.get_ref<const std::string&>();
          // Only these four members count; an unknown one may repeat.
          if (key == "name" || key == "path" || key == "pinned" || key == "branch") *repeated_ = true;
        }
        break;
      default:
        break;
    }
    return true;
  }
  explicit RepeatedMemberCheck(bool* repeated) : repeated_(repeated) {}

 private:
  std::vector<std::set<std::string>> keys_;
  // Points at the caller's flag, so that a copy of this object held by the parser still reports to
  // it.
  bool* repeated_;
};

// The Result tells whether the value is acceptable, the optional inside it whether there is a
// branch; null is accepted as none.
Result<std::optional<std::string>> read_branch(const json& value) {
  if (value.is_null()) return std::optional<std::string>{};
  if (!value.is_string()) return err("invalid type: " + describe_unexpected(value) + ", expected a string");
  return std::optional<std::string>(value.get<std::string>());
}

// Takes two forms: an array with all four values in order, such as ["app", "/w/app", true, null],
// or an object, in which branch may be missing and unknown members are ignored.
Result<ProjectItem> read_item(const json& value) {
  if (value.is_array()) {
    if (value.size() != 4) return err("invalid length " + std::to_string(value.size()) + ", expected 4 elements");
    if (!value[0].is_string() || !value[1].is_string() || !value[2].is_boolean())
      return err("invalid element in project array");
    auto branch = read_branch(value[3]);
    if (!branch) return err(branch.error());
    return ProjectItem{value[0].get<std::string>(), value[1].get<std::string>(), value[2].get<bool>(), *branch};
  }
  if (!value.is_object()) return err("invalid type: " + describe_unexpected(value) + ", expected struct ProjectItem");
  for (const char* key : {"name", "path"}) {
    auto it = value.find(key);
    if (it == value.end()) return err(std::string("missing field `") + key + "`");
    if (!it->is_string()) return err(std::string("invalid type for `") + key + "`");
  }
  auto pinned = value.find("pinned");
  if (pinned == value.end()) return err("missing field `pinned`");
  if (!pinned->is_boolean()) return err("invalid type for `pinned`");
  std::optional<std::string> branch;
  if (auto it = value.find("branch"); it != value.end()) {
    auto read = read_branch(*it);
    if (!read) return err(read.error());
    branch = *read;
  }
  return ProjectItem{value["name"].get<std::string>(), value["path"].get<std::string>(), pinned->get<bool>(),
                     branch};
}

enum class FileState { Missing, Usable, Unusable };

struct StoredProjects {
  FileState state = FileState::Missing;
  std::vector<ProjectItem> items;
};

StoredProjects read_stored_projects() {
  const fs::path file = projects_file();
  if (!metadata_readable(file)) return {};
  auto text = read_text_file(file);
  if (!text) return {FileState::Unusable, {}};
  auto items = parse_projects(*text);
  if (!items) return {FileState::Unusable, {}};
  return {FileState::Usable, std::move(items.value())};
}

}  // namespace

fs::path projects_file() { return storage_root_dir() / kProjectsFile; }

ordered_json project_item_json(const ProjectItem& item) {
  ordered_json out = ordered_json::object();
  out["name"] = item.name;
  out["path"] = item.path;
  out["pinned"] = item.pinned;
  if (item.branch) out["branch"] = *item.branch;
  return out;
}

std::string serialize_project_item(const ProjectItem& item) { return to_compact(project_item_json(item)); }

Result<std::vector<ProjectItem>> parse_projects(std::string_view text) {
  if (text::starts_with(text, "\xEF\xBB\xBF")) return err("expected value at line 1 column 1");
  bool repeated = false;
  json value;
  try {
    value = parse_json_limited(text, RepeatedMemberCheck(&repeated));
  } catch (const json::parse_error& e) {
    return err(e.what());
  }
  if (repeated) return err("duplicate field in project entry");
  if (!value.is_array()) return err("invalid type: " + describe_unexpected(value) + ", expected a sequence");
  std::vector<ProjectItem> items;
  // One bad entry refuses the whole list; skipping it instead would lose it at the next save.
  for (const auto& element : value) {
    auto item = read_item(element);
    if (!item) return err(item.error());
    items.push_back(std::move(item.value()));
  }
  return items;
}

std::vector<ProjectItem> load_projects() { return read_stored_projects().items; }

Status save_projects(const std::vector<ProjectItem>& items) {
  ordered_json list = ordered_json::array();
  for (const auto& item : items) list.push_back(project_item_json(item));
  return replace_text_file(projects_file(), to_pretty(list));
}

std::optional<std::vector<ProjectItem>> load_projects_for_change() {
  StoredProjects stored = read_stored_projects();
  // A missing file is a normal start: the list is empty and the first save creates the file.
  if (stored.state != FileState::Unusable) return std::move(stored.items);
  const fs::path file = projects_file();
  for (int n = 0; n < 1000; ++n) {
    fs::path aside = file;
    // Tries the endings .unreadable, .unreadable-1 and so on up to .unreadable-999, so that copies
    // set aside earlier are kept.
    aside += n == 0 ? ".unreadable" : ".unreadable-" + std::to_string(n);
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link counts as taken and is not replaced
    // by the rename.
    if (fs::exists(fs::symlink_status(aside, ec))) continue;
    fs::rename(file, aside, ec);
    if (ec) break;
    log::warn(log::kLib, "projects.json could not be read; kept it as " + aside.filename().string());
    return std::vector<ProjectItem>{};
  }
  log::warn(log::kLib, "projects.json could not be read nor kept aside; left unchanged");
  return std::nullopt;
}

std::optional<std::string> current_git_branch(std::string_view folder) {
  if (folder.empty()) return std::nullopt;
  const fs::path dir{std::string(folder)};
  // A folder without a .git of its own may lie inside a repository, so git is asked whenever the
  // folder exists.
  if (!metadata_readable(dir / ".git") && !metadata_readable(dir)) return std::nullopt;
  auto run = process::run_collect("git", {"-C", std::string(folder), "branch", "--show-current"});
  if (!run) return std::nullopt;
  // git fails outside a repository and prints nothing on a detached HEAD; both give "main". No
  // branch is returned only for an empty or missing folder or when git could not be run.
  if (!run->status.success()) return "main";
  std::string branch(text::trim(text::utf8_lossy(run->out)));
  if (branch.empty()) return "main";
  return branch;
}

bool compare_projects(const ProjectItem& a, const ProjectItem& b) {
  // A pinned "Zeta" comes before an unpinned "alpha"; with equal pins "alpha" comes before "Beta".
  // Equal items give false both ways, as the sort requires.
  if (a.pinned != b.pinned) return a.pinned;
  return text::unicode_lower(a.name) < text::unicode_lower(b.name);
}

}  // namespace torvane::storage
