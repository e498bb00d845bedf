// Commands that hand the user's projects to system programs: git worktrees,
// the file manager and the folder chooser.
#include "base/path_text.hpp"
#include "base/process.hpp"
#include "base/text.hpp"
#include "platform/reveal.hpp"
#include "storage/file_text.hpp"
#include "storage/projects/project_commands.hpp"
#include "storage/store_text.hpp"

namespace torvane::storage {
namespace fs = std::filesystem;

// Adds a worktree beside the project, on a new branch of the same name, and returns its folder:
// "/work/demo" with "fix" gives "/work/demo_worktree_fix".
Result<json> create_permanent_worktree(const std::string& project_path, const std::string& worktree_name) {
  if (!metadata_readable(fs::path(project_path))) return err("Project path does not exist");
  // Texts from the page must never turn into git options.
  if (text::starts_with(worktree_name, "-") || text::starts_with(project_path, "-"))
    return err("Git worktree failed: a project path or worktree name must not begin with \"-\"");
  // With a trailing separator left on, parent_path() would give the project folder itself, and the
  // worktree would land inside it.
  const fs::path project = text::without_trailing_separators(project_path);
  auto last = last_path_component(project_path);
  const std::string name_part = last && text::is_valid_utf8(*last) ? *last : "proj";
  // A bare root has no relative part and no parent to go up to, so it serves as the parent itself.
  fs::path parent = project.has_relative_path() ? project.parent_path() : project;
  const fs::path folder = parent / (name_part + "_worktree_" + worktree_name);
  const std::string folder_text = text::path_text(folder);
  auto run = process::run_collect(
      "git", {"-C", project_path, "worktree", "add", "-b", worktree_name, "--", folder.string()});
  // Failing to start git and git reporting failure are told apart. In the second case its error
  // output is passed on, made valid UTF-8 first because it may hold other bytes.
  if (!run) return err("Failed to execute git worktree: " + run.error());
  if (!run->status.success()) return err("Git worktree failed: " + text::utf8_lossy(run->err));
  return json(folder_text);
}

Result<json> reveal_in_finder(const std::string& path) {
  auto shown = platform::reveal_in_file_manager(path);
  if (!shown) return err("Failed to open in Explorer: " + shown.error());
  return json(nullptr);
}

// There are three outcomes: an error when the chooser fails, null when it yields no folder or just
// blanks, and otherwise the trimmed path.
Result<json> select_project_folder(const FolderChooser& chooser) {
  auto chosen = chooser();
  if (!chosen) return err("Failed to run folder chooser: " + chosen.error());
  if (!*chosen) return json(nullptr);
  std::string folder(text::trim(**chosen));
  if (folder.empty()) return json(nullptr);
  return json(folder);
}

}  // namespace torvane::storage
