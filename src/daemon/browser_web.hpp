#pragma once
// The Browser Web server: a second Node.js child serving the Browser Web
// static files on the fixed loopback port 54320.
#include "base/result.hpp"
#include "daemon/lookup.hpp"
#include "daemon/state.hpp"

namespace torvane::daemon {

// Adopts a server that identifies itself on its health route, or starts one
// (when the static files are found) and waits up to 25 x 200 ms for it.
// Blocks the calling thread.
Status start_browser_web(const SidecarRoots& roots, DaemonState& state);

// Ends the Browser Web child that this program started, if any.
void stop_browser_web(DaemonState& state);

}  // namespace torvane::daemon
