/*
 * Turns the folders in SidecarRoots into concrete paths by probing candidates on the file system
 * in order of preference. The roots are gathered by of_process and passed in; beyond them the
 * searches depend on the environment, the working folder and the disk. The script lookups build on
 * each other: the web server script is sought beside the runner script, and the helper lookup
 * climbs from the runner path given to it. An error while probing counts as not found.
 */
#include "daemon/lookup.hpp"

#include <cstdlib>
#include <system_error>
#include <vector>

#include "base/environment.hpp"
#include "base/process.hpp"
#include "base/text.hpp"
#include "platform/home.hpp"
#include "platform/process_paths.hpp"
#include "storage/runner_scripts.hpp"

#ifndef TORVANE_RESOURCE_DIR
#define TORVANE_RESOURCE_DIR ""
#endif
#ifndef TORVANE_DEV_CHECKOUT_DIR
#define TORVANE_DEV_CHECKOUT_DIR ""
#endif

namespace torvane::daemon {

namespace {

// The error_code overload keeps an unreadable folder from throwing; such a candidate counts as
// absent.
bool path_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

bool path_is_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// The normalised form of a found candidate, or the candidate unchanged.
fs::path normalised(const fs::path& p) { return normalize_found_path(p).value_or(p); }

std::optional<fs::path> node_from_which() {
  auto run = process::run_collect("which", {"node"});
  if (!run || !run->status.success()) return std::nullopt;
  std::string out(text::trim(text::utf8_lossy(run->out)));
  if (out.empty() || !path_exists(out)) return std::nullopt;
  return fs::path(out);
}

std::optional<fs::path> node_from_where() {
  auto run = process::run_collect("cmd", {"/C", "where node"});
  if (!run || !run->status.success()) return std::nullopt;
  std::string out = text::utf8_lossy(run->out);
  std::size_t start = 0;
  // `where` prints one match per line, so each line is tried until one names a regular file. A
  // last line without a newline is still tried before the loop ends.
  while (start < out.size()) {
    std::size_t nl = out.find('\n', start);
    std::string line = out.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string trimmed(text::trim(line));
    if (path_is_file(trimmed)) return fs::path(trimmed);
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return std::nullopt;
}

// The first entry of a version manager's folder whose bin/node exists.
std::optional<fs::path> node_in_versions(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return std::nullopt;
  // Directory order is unspecified, so with several versions installed the one returned need not
  // be the newest.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    fs::path candidate = it->path() / "bin" / "node";
    if (path_exists(candidate)) return candidate;
  }
  return std::nullopt;
}

std::optional<fs::path> resource_dir_of_process(const std::optional<fs::path>& exe_dir) {
  std::error_code ec;
  if (exe_dir) {
    // Purely lexical: /usr/bin becomes /usr/share/torvane-workbench with no symbolic link
    // followed.
    fs::path beside = (*exe_dir / ".." / "share" / "torvane-workbench").lexically_normal();
    if (fs::is_directory(beside, ec)) return beside;
  }
  fs::path configured(TORVANE_RESOURCE_DIR);
  if (!configured.empty() && fs::is_directory(configured, ec)) return configured;
  return std::nullopt;
}

}  // namespace

SidecarRoots SidecarRoots::of_process() {
  SidecarRoots roots;
  roots.home = platform::home_dir();
  if (auto exe = platform::current_executable(); exe && exe->has_parent_path()) roots.exe_dir = exe->parent_path();
  // Must follow the exe_dir assignment, since the installed resource folder is derived from it.
  roots.resource_dir = resource_dir_of_process(roots.exe_dir);
  roots.dev_checkout = TORVANE_DEV_CHECKOUT_DIR;
  return roots;
}

// fs::canonical needs an existing path. It resolves symbolic links, so the result can lie in
// another folder than p, which matters to lookups that search beside it.
std::optional<fs::path> normalize_found_path(const fs::path& p) {
  std::error_code ec;
  fs::path canonical = fs::canonical(p, ec);
  if (ec) return std::nullopt;
  return fs::path(platform::strip_verbatim_prefix(text::utf8_lossy(canonical.string())));
}

// A bare file name such as "node" gives an empty path rather than nothing, so a caller may have to
// test for both; "/a" gives "/".
std::optional<fs::path> parent_folder(const fs::path& p) {
  if (p.empty() || !p.has_relative_path()) return std::nullopt;
  return p.parent_path();
}

std::string sidecar_path_env(const fs::path& node) {
  std::vector<std::string> parts;
  // For /opt/n/bin/node and a PATH of /usr/bin the result is /opt/n/bin, the platform's separator,
  // then /usr/bin. Empty parts are left out; on POSIX systems an empty PATH entry would mean the
  // working folder.
  if (auto folder = parent_folder(node); folder && !folder->empty())
    parts.push_back(text::utf8_lossy(folder->string()));
  if (auto path = env_text("PATH"); path && !path->empty()) parts.push_back(*path);
  std::string joined;
  for (const auto& part : parts) {
    if (!joined.empty()) joined += platform::path_list_separator();
    joined += part;
  }
  return joined;
}

// Tries the runtime bundled beside the executable, then what PATH offers, then version-manager
// folders under home, then fixed install locations. Only the bundled hit is normalised, so a
// version manager's shim keeps its own path instead of its link target.
std::optional<fs::path> find_node_executable(const SidecarRoots& roots) {
  if (roots.exe_dir) {
    fs::path bundled = *roots.exe_dir / "node-runtime" / std::string(platform::bundled_node_file_name());
    if (path_is_file(bundled)) return normalised(bundled);
  }
  if (auto found = node_from_which()) return found;
  if (auto found = node_from_where()) return found;
  if (roots.home) {
    for (const char* rel : {".asdf/shims/node", ".fnm/current/bin/node", ".volta/bin/node", ".local/bin/node",
                            ".fnm/current/node.exe", ".volta/bin/node.exe", "scoop/shims/node.exe",
                            "AppData/Roaming/nvm/node.exe"}) {
      fs::path candidate = *roots.home / rel;
      if (path_exists(candidate)) return candidate;
    }
    if (auto found = node_in_versions(*roots.home / ".asdf/installs/nodejs")) return found;
    if (auto found = node_in_versions(*roots.home / ".nvm/versions/node")) return found;
  }
  for (const char* fixed : {"/opt/homebrew/bin/node", "/usr/local/bin/node", "/usr/bin/node",
                            "C:\\Program Files\\nodejs\\node.exe", "C:\\Program Files (x86)\\nodejs\\node.exe"}) {
    if (path_exists(fixed)) return fs::path(fixed);
  }
  return std::nullopt;
}

// Tries the working folder, home, places near the executable, its ancestors, then the checkout.
// Within a group the script name is the outer loop, so an earlier name wins over a later one even
// in a less preferred folder; the ancestor walk is the exception.
std::optional<fs::path> find_daemon_runner_script(const SidecarRoots& roots) {
  for (const char* name : storage::kRunnerScriptNames)
    for (const char* folder : {"packages/desktop/sidecar", "sidecar", "../sidecar"})
      if (fs::path candidate = fs::path(folder) / name; path_exists(candidate)) return normalised(candidate);

  if (roots.home)
    for (const char* name : storage::kRunnerScriptNames)
      if (fs::path candidate = *roots.home / ".torvane" / name; path_exists(candidate)) return candidate;

  if (roots.exe_dir) {
    const fs::path& e = *roots.exe_dir;
    for (const char* name : storage::kRunnerScriptNames)
      for (const char* sub : {"_up_/sidecar", "_up_", "../Resources/_up_/sidecar", "../Resources/sidecar",
                              "../Resources", "sidecar"})
        if (fs::path candidate = e / sub / name; path_exists(candidate)) return normalised(candidate);

    fs::path folder = e;
    // Visits the executable's own folder and at most 11 ancestors. The folder is the outer loop
    // here, so the nearest one wins whatever the script name. From /a/b the walk sees /a/b, /a and
    // /, then stops because / has no parent.
    for (int visited = 0; visited < 12; ++visited) {
      for (const char* name : storage::kRunnerScriptNames)
        for (const char* sub : {"packages/desktop/sidecar", "sidecar"})
          if (fs::path candidate = folder / sub / name; path_exists(candidate)) return normalised(candidate);
      auto parent = parent_folder(folder);
      if (!parent || parent->empty() || *parent == folder) break;
      folder = *parent;
    }
  }

  if (!roots.dev_checkout.empty())
    for (const char* name : storage::kRunnerScriptNames)
      if (fs::path candidate = roots.dev_checkout / "packages/desktop/sidecar" / name; path_exists(candidate))
        return candidate;
  return std::nullopt;
}

// If the runner that was found has no web-server.mjs beside it, the answer is nothing; later
// runner candidates are not tried.
std::optional<fs::path> find_web_server_script(const SidecarRoots& roots) {
  auto runner = find_daemon_runner_script(roots);
  if (!runner) return std::nullopt;
  auto folder = parent_folder(*runner);
  if (!folder) return std::nullopt;
  fs::path script = *folder / "web-server.mjs";
  if (!path_exists(script)) return std::nullopt;
  return script;
}

std::optional<fs::path> find_browser_web_root(const SidecarRoots& roots) {
  // The override counts only if it holds index.html; otherwise the installed resources are
  // searched as though it were unset.
  if (auto root = env_text("TORVANE_WEB_ROOT"); root && path_is_file(fs::path(*root) / "index.html"))
    return fs::path(*root);
  if (roots.resource_dir) {
    fs::path web = *roots.resource_dir / "browser-web";
    for (const fs::path& candidate : {web, web / "dist"})
      if (path_is_file(candidate / "index.html")) return candidate;
  }
  return std::nullopt;
}

std::optional<fs::path> find_computer_helper_source(const SidecarRoots& roots, const fs::path& runner_script,
                                                    std::string_view file_name) {
  const char* override_var = text::ends_with(file_name, ".ps1") ? "TORVANE_WINDOWS_COMPUTER_HELPER_SOURCE"
                                                                : "TORVANE_COMPUTER_HELPER_SOURCE";
  if (auto named = env_text(override_var); named && path_is_file(*named)) return normalised(*named);

  const fs::path name{std::string(file_name)};
  std::vector<fs::path> candidates;
  // With a runner in /r/packages/desktop/sidecar, p1 is that folder, p2 is /r/packages/desktop and
  // p3 is /r/packages, so the last candidate here lies in /r/packages/kernel/native. Push order is
  // search order: places around the runner come before the installed resources.
  if (auto p1 = parent_folder(runner_script)) {
    candidates.push_back(*p1 / name);
    if (auto p2 = parent_folder(*p1)) {
      candidates.push_back(*p2 / "computer-native" / name);
      candidates.push_back(*p2 / "kernel" / "native" / name);
      if (auto p3 = parent_folder(*p2)) candidates.push_back(*p3 / "kernel" / "native" / name);
    }
  }
  if (roots.resource_dir) {
    const fs::path& r = *roots.resource_dir;
    candidates.push_back(r / "computer-native" / name);
    candidates.push_back(r / "_up_" / "kernel" / "native" / name);
    candidates.push_back(r / "kernel" / "native" / name);
  }
  for (const auto& candidate : candidates)
    if (path_is_file(candidate)) return normalised(candidate);
  return std::nullopt;
}

}  // namespace torvane::daemon
