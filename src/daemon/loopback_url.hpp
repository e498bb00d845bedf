#pragma once
// The acceptance rule for a daemon address taken from daemon.json: it must
// parse as a URL (WHATWG rules), use the scheme "http", name a loopback host
// ("127.0.0.1", "localhost" or "[::1]" once parsed) and carry no user name or
// password.
#include <optional>
#include <string>
#include <string_view>

namespace torvane::daemon {

// The address that requests to the daemon go to: the serialisation of the
// parsed URL that passed the rule, so that the HTTP client reads exactly the
// host that was checked. Nothing when the text does not pass.
std::optional<std::string> daemon_request_address(std::string_view url_text);

bool is_acceptable_daemon_url(std::string_view url_text);

}  // namespace torvane::daemon
