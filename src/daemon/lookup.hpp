#pragma once
// Finding Node.js, the sidecar scripts, the Browser Web static files and the
// computer-use helper. Every lookup searches afresh, logs nothing and answers
// a path or nothing.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace torvane::daemon {

namespace fs = std::filesystem;

// The folders that the candidates are built from. Relative candidates are
// resolved against the process's working folder.
struct SidecarRoots {
  std::optional<fs::path> home;
  std::optional<fs::path> exe_dir;       // folder of the running program's file
  std::optional<fs::path> resource_dir;  // resources installed with the program
  fs::path dev_checkout;                 // a developer's source checkout; empty skips it

  // The roots of this process: its home folder, its executable's folder, the
  // resource folder (../share/torvane-workbench beside the executable's folder,
  // else the one configured at build time, whichever exists) and the
  // build-time developer checkout.
  static SidecarRoots of_process();
};

// The canonical absolute form of p, or nothing when it cannot be built.
std::optional<fs::path> normalize_found_path(const fs::path& p);

// PATH for a sidecar child: the Node.js folder first, then the current PATH.
std::string sidecar_path_env(const fs::path& node);

std::optional<fs::path> find_node_executable(const SidecarRoots& roots);
std::optional<fs::path> find_daemon_runner_script(const SidecarRoots& roots);
std::optional<fs::path> find_web_server_script(const SidecarRoots& roots);
std::optional<fs::path> find_browser_web_root(const SidecarRoots& roots);
std::optional<fs::path> find_computer_helper_source(const SidecarRoots& roots, const fs::path& runner_script,
                                                    std::string_view file_name);

// The parent folder, or nothing for an empty path or a root folder.
std::optional<fs::path> parent_folder(const fs::path& p);

}  // namespace torvane::daemon
