#pragma once
// The acceptance rule for a daemon address taken from daemon.json: it must
// parse as a URL (WHATWG rules), use the scheme "http" and name a loopback
// host ("127.0.0.1", "localhost" or "[::1]" once parsed).
#include <string_view>

namespace torvane::daemon {

bool is_acceptable_daemon_url(std::string_view url_text);

}  // namespace torvane::daemon
