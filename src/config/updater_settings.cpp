// The updater's settings: the endpoint on the build's update host and the
// build's public key. This file holds nothing else: a test build of the
// program links its own copy of it, which points the updater at a loopback
// server and a test key, in place of this one.
#include "config/context.hpp"

#ifndef TORVANE_UPDATE_HOST
#error "TORVANE_UPDATE_HOST must be set by the build"
#endif
#ifndef TORVANE_UPDATER_PUBKEY
#error "TORVANE_UPDATER_PUBKEY must be set by the build"
#endif

namespace torvane::config {

json updater_settings() {
  // Inserted as endpoints, pubkey, windows, which is also their byte order.
  json updater = json::object();
  updater["endpoints"] =
      json::array({std::string("https://") + TORVANE_UPDATE_HOST + "/downloads/desktop/latest.json"});
  updater["pubkey"] = TORVANE_UPDATER_PUBKEY;
  updater["windows"] = json::object({{"installMode", "passive"}});
  return updater;
}

}  // namespace torvane::config
