/*
 * Brings up the Browser Web server on loopback and takes it down again. A start looks for the
 * static files, then for a server that already answers, and only then launches a Node.js child,
 * which it records in DaemonState and polls until the health route answers. web_child_mutex guards
 * that record and is not held while sleeping, so a stop can get in between two polls.
 */
#include "daemon/browser_web.hpp"

#include <chrono>
#include <system_error>
#include <thread>

#include "base/log.hpp"
#include "base/process.hpp"
#include "base/text.hpp"
#include "daemon/health.hpp"
#include "daemon/sidecar_child.hpp"
#include "storage/storage_root.hpp"

namespace torvane::daemon {

namespace {

using namespace std::chrono_literals;

constexpr int kReadinessAttempts = 25;
constexpr auto kReadinessSleep = 200ms;

const SidecarStartTexts kWebTexts{"Failed to create Browser Web log: ", "Failed to clone Browser Web log handle: ",
                                  "Failed to spawn Torvane Browser Web: "};

}  // namespace

Status start_browser_web(const SidecarRoots& roots, DaemonState& state) {
  auto web_root = find_browser_web_root(roots);
  // Missing static files count as success. This comes before the health check, so without them a
  // running server is not even looked for.
  if (!web_root) {
    log::info(log::kDaemon, "Browser Web assets are not bundled; skipping loopback Web server");
    return {};
  }
  const std::string address = browser_web_address();
  // An adopted server is not put in web_child, so stop_browser_web leaves it running.
  if (check_browser_web_health()) {
    log::info(log::kDaemon, "Connected to existing Torvane Browser Web at " + address);
    return {};
  }
  auto node = find_node_executable(roots);
  if (!node) return err("Node.js executable not found; Browser Web cannot start.");
  auto script = find_web_server_script(roots);
  if (!script) return err("Torvane Browser Web server script not found (sidecar/web-server.mjs)");

  fs::path root = storage::storage_root_dir();
  std::error_code ec;
  if (!fs::exists(root, ec)) {
    fs::create_directories(root, ec);
    if (ec) return err("Failed to create Torvane storage directory: " + process::os_error_text(ec.value()));
  }
  const fs::path log_file = root / "web.log";
  auto web_log = open_sidecar_log(log_file, kWebTexts);
  if (!web_log) return err(web_log.error());

  SidecarLaunch launch;
  launch.node = *node;
  launch.script = *script;
  launch.env = {{"PATH", sidecar_path_env(*node)},
                {"TORVANE_WEB_ROOT", text::utf8_lossy(web_root->string())},
                {"TORVANE_WEB_PORT", default_browser_web_port()}};
  auto child = launch_sidecar(launch, std::move(*web_log), kWebTexts);
  if (!child) return err(child.error());
  {
    // Recorded before the wait, so that stop_browser_web can end a child that is not ready yet.
    std::lock_guard lock(state.web_child_mutex);
    record_child(state.web_child, std::move(*child));
  }

  for (int attempt = 0; attempt < kReadinessAttempts; ++attempt) {
    std::this_thread::sleep_for(kReadinessSleep);
    if (check_browser_web_health()) {
      log::info(log::kDaemon, "Torvane Browser Web ready at " + address);
      return {};
    }
    std::lock_guard lock(state.web_child_mutex);
    // A stop may have taken the child since the last round. One that has exited ends the wait with
    // its own error instead of using up all 25 rounds.
    if (state.web_child)
      if (auto text = early_exit_text(*state.web_child, "Browser Web", log_file)) return err(*text);
  }
  // The silent child stays in web_child, so a later stop can still end it.
  return err("Browser Web did not become ready at " + address + "; see " + text::utf8_lossy(log_file.string()));
}

void stop_browser_web(DaemonState& state) {
  std::lock_guard lock(state.web_child_mutex);
  if (auto child = std::move(state.web_child)) {
    log::info(log::kDaemon, "Shutting down Torvane Browser Web (PID " + std::to_string(child->pid()) + ")...");
    terminate_child(*child);
  }
}

}  // namespace torvane::daemon
