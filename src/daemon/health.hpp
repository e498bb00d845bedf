#pragma once
// Health checks of the two sidecars: GET with a short whole-request time-out,
// no proxy, a 2xx status and a JSON body.
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace torvane::daemon {

// The daemon's answer on {base without trailing "/"}/health, or nothing. The
// base is an address that passed the daemon address rule, as
// daemon_request_address writes it.
std::optional<json> check_daemon_health(std::string_view base_url);

// Where the Browser Web server listens, and its port as the child is told it.
inline constexpr const char* kBrowserWebHost = "127.0.0.1";
inline constexpr int kBrowserWebPort = 54320;
std::string default_browser_web_port();
std::string browser_web_address();

// True when {address}/__torvane_web_health answers an object whose `service`
// is "torvane-browser-web".
bool check_browser_web_health();

}  // namespace torvane::daemon
