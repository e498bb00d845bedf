#pragma once
// DaemonStatus: the reply of start_daemon and check_daemon_status.
#include <cstdint>
#include <optional>
#include <string>

#include "base/json.hpp"

namespace torvane::daemon {

struct DaemonStatus {
  bool running = false;
  std::string url;
  bool is_managed_sidecar = false;
  std::optional<std::uint32_t> pid;
  json health = nullptr;  // the health answer as received, or null

  // Members in declared order: running, url, is_managed_sidecar, pid, health.
  ordered_json to_json() const;
};

}  // namespace torvane::daemon
