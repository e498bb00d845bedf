/*
 * Turns each page command into one call of the daemon code and gives its answer back as JSON,
 * passing on the error text when a start fails.
 */
#include "daemon/commands.hpp"

#include "daemon/daemon_file.hpp"
#include "daemon/daemon_sidecar.hpp"
#include "daemon/discovery.hpp"
#include "daemon/rpc.hpp"

namespace torvane::daemon::commands {

Result<ordered_json> daemon_info(DaemonState& state) { return daemon::daemon_info(state).to_json(); }

Result<ordered_json> stop_daemon(DaemonState& state) {
  // Nothing comes back from the stop, so the answer is true even when there was no child to end.
  daemon::stop_daemon(state);
  return ordered_json(true);
}

Result<ordered_json> start_daemon(DaemonState& state, const SidecarRoots& roots) {
  auto status = spawn_daemon_sidecar(roots, state);
  if (!status) return err(status.error());
  return status->to_json();
}

Result<ordered_json> check_daemon_status(DaemonState& state) { return discover_daemon(state).to_json(); }

Result<json> daemon_rpc(DaemonState& state, const std::string& method, const std::optional<json>& params) {
  return daemon::daemon_rpc(state, method, params);
}

}  // namespace torvane::daemon::commands
