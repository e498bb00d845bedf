/*
 * Builds the status reply as an ordered JSON object, writing an absent pid as null so its key
 * stays present.
 */
#include "daemon/status.hpp"

namespace torvane::daemon {

ordered_json DaemonStatus::to_json() const {
  ordered_json j = ordered_json::object();
  j["running"] = running;
  j["url"] = url;
  j["is_managed_sidecar"] = is_managed_sidecar;
  j["pid"] = pid ? ordered_json(*pid) : ordered_json(nullptr);
  j["health"] = ordered_json(health);
  return j;
}

}  // namespace torvane::daemon
