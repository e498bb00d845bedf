// Commands that hand the user's projects to system programs: git worktrees,
// the file manager and the folder chooser.
#include <thread>

#include "base/process.hpp"
#include "base/path_text.hpp"
#include "base/text.hpp"
#include "platform/home.hpp"
#include "storage/projects/project_commands.hpp"
#include "storage/file_text.hpp"
#include "storage/store_text.hpp"

namespace torvane::storage {
namespace fs = std::filesystem;
namespace {

// The folder without trailing separators, so that "a/app/" names app in a.
fs::path without_trailing_separators(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  return fs::path(trimmed);
}

std::string percent_encoded_file_uri(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 0x0F]);
    }
  }
  return out;
}

// Asks the desktop's file manager to show the item selected.
bool show_in_file_manager(const std::string& target) {
  if (target.empty()) return false;
  std::error_code ec;
  fs::path absolute = fs::absolute(fs::path(target), ec);
  auto run = process::run_collect(
      "gdbus", {"call", "--session", "--timeout", "5", "--dest", "org.freedesktop.FileManager1",
                "--object-path", "/org/freedesktop/FileManager1", "--method",
                "org.freedesktop.FileManager1.ShowItems",
                "['" + percent_encoded_file_uri(absolute.string()) + "']", ""});
  return run && run->status.success();
}

// Starts a program that lives on by itself; a thread reaps it when it ends.
Status start_detached(const std::string& program, const std::vector<std::string>& args) {
  process::SpawnOptions options;
  options.program = program;
  options.args = args;
  options.stdin_stream = process::Stream::null();
  auto child = process::spawn(options);
  if (!child) return err(child.error());
  std::thread([owned = std::move(child.value())]() mutable { (void)owned->wait(); }).detach();
  return {};
}

}  // namespace

Result<json> create_permanent_worktree(const std::string& project_path, const std::string& worktree_name) {
  if (!metadata_readable(fs::path(project_path))) return err("Project path does not exist");
  // Texts from the page must never turn into git options.
  if (text::starts_with(worktree_name, "-") || text::starts_with(project_path, "-"))
    return err("Git worktree failed: a project path or worktree name must not begin with \"-\"");
  const fs::path project = without_trailing_separators(project_path);
  auto last = last_path_component(project_path);
  const std::string name_part = last && text::is_valid_utf8(*last) ? *last : "proj";
  fs::path parent = project.has_relative_path() ? project.parent_path() : project;
  const fs::path folder = parent / (name_part + "_worktree_" + worktree_name);
  const std::string folder_text = text::path_text(folder);
  auto run = process::run_collect(
      "git", {"-C", project_path, "worktree", "add", "-b", worktree_name, "--", folder.string()});
  if (!run) return err("Failed to execute git worktree: " + run.error());
  if (!run->status.success()) return err("Git worktree failed: " + text::utf8_lossy(run->err));
  return json(folder_text);
}

Result<json> reveal_in_finder(const std::string& path) {
  std::string target = path;
  if (!metadata_readable(fs::path(path))) {
    auto home = platform::home_dir();
    target = home ? home->string() : std::string();
  }
  if (show_in_file_manager(target)) return json(nullptr);
  // Without a file manager service, open the folder that holds the item.
  std::error_code ec;
  const fs::path holder =
      fs::absolute(without_trailing_separators(target.empty() ? "." : target), ec).parent_path();
  auto started = start_detached("xdg-open", {holder.string()});
  if (!started) return err("Failed to open in Explorer: " + started.error());
  return json(nullptr);
}

Result<json> select_project_folder(const FolderChooser& chooser) {
  auto chosen = chooser();
  if (!chosen) return err("Failed to run folder chooser: " + chosen.error());
  if (!*chosen) return json(nullptr);
  std::string folder(text::trim(**chosen));
  if (folder.empty()) return json(nullptr);
  return json(folder);
}

}  // namespace torvane::storage
