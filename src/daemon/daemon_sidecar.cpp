/*
 * Starts the daemon as a Node.js child, or adopts one that already answers, and stops the child
 * again. A start asks discover_daemon first, then finds Node.js and the script, opens the log,
 * launches the child, records it in DaemonState and polls discover_daemon, which also stores the
 * address and token it finds. start_mutex is held for the whole start; stop_daemon does not take
 * it, so it can end the child during the wait.
 */
#include "daemon/daemon_sidecar.hpp"

#include <chrono>
#include <system_error>
#include <thread>

#include "base/log.hpp"
#include "base/path_text.hpp"
#include "base/text.hpp"
#include "daemon/daemon_file.hpp"
#include "daemon/discovery.hpp"
#include "daemon/sidecar_child.hpp"
#include "storage/storage_root.hpp"

namespace torvane::daemon {

namespace {

using namespace std::chrono_literals;

constexpr int kReadinessAttempts = 25;
constexpr auto kReadinessSleep = 300ms;
constexpr const char* kHelperFileName = "windows-computer.ps1";
constexpr const char* kHelperPlatform = "windows";

const SidecarStartTexts kDaemonTexts{"Failed to create daemon log file: ", "Failed to clone log handle: ",
                                     "Failed to spawn Torvane daemon sidecar: "};


// The parent of the script's folder, else the storage root.
fs::path daemon_working_folder(const fs::path& script, const fs::path& root) {
  // For app/sidecar/daemon-runner.mjs this gives app; a path too short to have a non-empty
  // grandparent gets the storage root.
  if (auto folder = parent_folder(script))
    if (auto above = parent_folder(*folder); above && !above->empty()) return *above;
  return root;
}

}  // namespace

Result<DaemonStatus> spawn_daemon_sidecar(const SidecarRoots& roots, DaemonState& state) {
  std::lock_guard start_lock(state.start_mutex);

  // Asked under start_mutex, so a caller that waited out another start can find that daemon here
  // instead of launching a second one.
  DaemonStatus found = discover_daemon(state);
  if (found.running) return found;

  auto node = find_node_executable(roots);
  if (!node) return err("Node.js executable not found in PATH or standard system locations.");
  auto script = find_daemon_runner_script(roots);
  if (!script)
    return err(
        "Torvane daemon sidecar runner script not found (sidecar/daemon-runner.bundle.mjs or daemon-runner.mjs)");

  fs::path root = storage::storage_root_dir();
  std::error_code ec;
  if (!fs::exists(root, ec)) fs::create_directories(root, ec);  // a failure shows at the log file

  SidecarLaunch launch;
  launch.node = *node;
  launch.script = *script;
  launch.cwd = daemon_working_folder(*script, root);
  launch.env = {{"PATH", sidecar_path_env(*node)},
                {"TORVANE_CODING_AGENT_DIR", text::path_text(root)},
                {"PI_CODING_AGENT_DIR", text::path_text(root)},
                {"TORVANE_COMPUTER_USE", "1"}};

  const fs::path log_file = root / "daemon.log";
  auto sidecar_log = open_sidecar_log(log_file, kDaemonTexts);
  if (!sidecar_log) return err(sidecar_log.error());

  log::info(log::kDaemon, "Spawning Torvane Daemon sidecar: " + debug_quoted(*node) + " " + debug_quoted(*script));
  if (auto helper = find_computer_helper_source(roots, *script, kHelperFileName)) {
    log::info(log::kDaemon, std::string("Using ") + kHelperPlatform +
                                " Computer Use helper source: " + debug_quoted(*helper));
    launch.env.emplace_back("TORVANE_WINDOWS_COMPUTER_HELPER_SOURCE", text::path_text(*helper));
  } else {
    log::warn(log::kDaemon, std::string(kHelperPlatform) +
                                " Computer Use helper source was not found; Computer Use will be unavailable");
  }

  auto child = launch_sidecar(launch, std::move(*sidecar_log), kDaemonTexts);
  if (!child) return err(child.error());
  // Read now, because the child is moved into the state below and the final status still needs the
  // pid.
  const auto pid = static_cast<std::uint32_t>((*child)->pid());
  {
    // Child lock first, then managed, as in stop_daemon; opposite orders in the two could
    // deadlock.
    std::lock_guard child_lock(state.daemon_child_mutex);
    record_child(state.daemon_child, std::move(*child));
    std::lock_guard managed_lock(state.managed_mutex);
    state.is_managed_sidecar = true;
  }

  for (int attempt = 0; attempt < kReadinessAttempts; ++attempt) {
    std::this_thread::sleep_for(kReadinessSleep);
    DaemonStatus status = discover_daemon(state);
    if (status.running) {
      log::info(log::kDaemon, "Torvane Daemon sidecar ready on " + status.url);
      return status;
    }
  }

  {
    // Looked at only after 25 x 300 ms = 7.5 s of sleeping, so a daemon that answers is accepted
    // even if this child has exited. The child may be gone from the state if stop_daemon ran
    // meanwhile.
    std::lock_guard child_lock(state.daemon_child_mutex);
    if (state.daemon_child)
      if (auto text = early_exit_text(*state.daemon_child, "Daemon sidecar", log_file)) return err(*text);
  }
  // Silent but not seen to exit: reported as running at the default address, with the child's pid
  // and null in place of a health reply.
  return DaemonStatus{true, kDefaultDaemonUrl, true, pid, nullptr};
}

void stop_daemon(DaemonState& state) {
  bool stopped = false;
  {
    std::lock_guard child_lock(state.daemon_child_mutex);
    if (auto child = std::move(state.daemon_child)) {
      log::info(log::kDaemon, "Shutting down Torvane managed daemon (PID " + std::to_string(child->pid()) + ")...");
      terminate_child(*child);
      std::error_code ec;
      fs::path file = daemon_file_path();
      // Left in place, the file would make daemon_info hand out the ended daemon's address and
      // token again.
      if (fs::exists(file, ec)) fs::remove(file, ec);
      stopped = true;
    }
    std::lock_guard managed_lock(state.managed_mutex);
    state.is_managed_sidecar = false;
  }
  // The stopped daemon's address and token lead nowhere now (and its token
  // must not be handed out any more): daemon_info answers again what it
  // answers before any daemon was learnt.
  if (stopped) {
    // Not reached for an adopted daemon, which keeps running and whose address and token stay
    // stored.
    std::lock_guard url_lock(state.url_mutex);
    state.url = kDefaultDaemonUrl;
    std::lock_guard token_lock(state.token_mutex);
    state.token.reset();
  }
}

}  // namespace torvane::daemon
