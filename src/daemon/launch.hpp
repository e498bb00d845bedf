#pragma once
// The sidecars over the life of the application: the start-up task and the
// stops at exit.
#include "daemon/lookup.hpp"
#include "daemon/state.hpp"

namespace torvane::daemon {

// The start-up task: adopts or starts the daemon, then (whatever became of
// it) adopts or starts the Browser Web server. Reports only through log
// lines. Blocks for up to several seconds: run it as a detached task on a
// worker thread of the run time.
void start_sidecars_on_launch(const SidecarRoots& roots, DaemonState& state);

// The exit step: stops the Browser Web child and then the daemon child, each
// only if this program started it. Blocks (main thread) until both ended.
void stop_sidecars_on_exit(DaemonState& state);

}  // namespace torvane::daemon
