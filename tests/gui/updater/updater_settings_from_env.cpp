// The updater settings of the test build: the endpoint and the public key come
// from TORVANE_TEST_UPDATE_ENDPOINT and TORVANE_TEST_UPDATER_PUBKEY, so that a
// test can point the real program at its own loopback server and signing key.
// Only this fixture program links this file.
#include <cstdlib>

#include "config/context.hpp"

namespace torvane::config {

json updater_settings() {
  auto from_env = [](const char* name) {
    const char* value = std::getenv(name);
    return std::string(value ? value : "");
  };
  json updater = json::object();
  updater["endpoints"] = json::array({from_env("TORVANE_TEST_UPDATE_ENDPOINT")});
  updater["pubkey"] = from_env("TORVANE_TEST_UPDATER_PUBKEY");
  updater["windows"] = json::object({{"installMode", "passive"}});
  return updater;
}

}  // namespace torvane::config
