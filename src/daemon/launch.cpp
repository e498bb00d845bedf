/*
 * Strings discovery, the daemon start and the Browser Web start into one sequence, and the two
 * stops into another, both over the same DaemonState that records the children.
 */
#include "daemon/launch.hpp"

#include "base/log.hpp"
#include "daemon/browser_web.hpp"
#include "daemon/daemon_sidecar.hpp"
#include "daemon/discovery.hpp"

namespace torvane::daemon {

void start_sidecars_on_launch(const SidecarRoots& roots, DaemonState& state) {
  DaemonStatus status = discover_daemon(state);
  // A daemon that answered discovery is kept, so spawning is reached only when none was found.
  if (status.running) {
    log::info(log::kLib, "Connected to existing Torvane daemon at " + status.url);
  } else {
    log::info(log::kLib, "No existing Torvane daemon detected. Starting sidecar...");
    auto started = spawn_daemon_sidecar(roots, state);
    if (!started) log::error(log::kLib, "Failed to start Torvane daemon sidecar: " + started.error());
  }
  if (auto web = start_browser_web(roots, state); !web)
    log::error(log::kLib, "Failed to start bundled Browser Web: " + web.error());
}

void stop_sidecars_on_exit(DaemonState& state) {
  stop_browser_web(state);
  stop_daemon(state);
}

}  // namespace torvane::daemon
