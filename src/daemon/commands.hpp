#pragma once
// Bodies of the page's daemon commands, for the command dispatcher. Typed
// replies (DaemonInfo, DaemonStatus) keep their declared member order, so
// they are ordered_json. All may block: the dispatcher runs start_daemon,
// check_daemon_status and daemon_rpc on worker threads of the run time, and
// daemon_info and stop_daemon on the main thread.
#include <optional>
#include <string>

#include "base/json.hpp"
#include "base/result.hpp"
#include "daemon/lookup.hpp"
#include "daemon/state.hpp"

namespace torvane::daemon::commands {

// {"url":..., "token":... or null}; never fails.
Result<ordered_json> daemon_info(DaemonState& state);

// Stops the daemon child that this program started; answers true.
Result<ordered_json> stop_daemon(DaemonState& state);

// DaemonStatus of an adopted or newly started daemon, or the start's error text.
Result<ordered_json> start_daemon(DaemonState& state, const SidecarRoots& roots);

// DaemonStatus of the daemon that answers (running false when none); never fails.
Result<ordered_json> check_daemon_status(DaemonState& state);

// The daemon's `result` for the relayed call (params: missing or null = not given).
Result<json> daemon_rpc(DaemonState& state, const std::string& method, const std::optional<json>& params);

}  // namespace torvane::daemon::commands
