#pragma once
// Starting the daemon as a child of this program, and stopping it.
#include "base/result.hpp"
#include "daemon/lookup.hpp"
#include "daemon/state.hpp"
#include "daemon/status.hpp"

namespace torvane::daemon {

// Adopts a daemon that answers, or starts one and waits (up to 25 x 300 ms)
// until it answers. Blocks the calling thread. Starts never overlap: a second
// start waits for the first and then usually adopts its daemon.
Result<DaemonStatus> spawn_daemon_sidecar(const SidecarRoots& roots, DaemonState& state);

// Ends the daemon child that this program started (if any), removes
// daemon.json for it, puts the stored address and token back to their first
// values (the default address, no token), and clears the managed flag. Blocks
// for at most about 2 s plus the final wait.
void stop_daemon(DaemonState& state);

}  // namespace torvane::daemon
