#pragma once
// Finding a daemon that answers: first at the address daemon.json names, then
// at the default address.
#include "daemon/state.hpp"
#include "daemon/status.hpp"

namespace torvane::daemon {

// Adopts the first daemon that answers its health check (storing its URL and
// token) and describes it; running false when none answers. Never fails.
DaemonStatus discover_daemon(DaemonState& state);

}  // namespace torvane::daemon
