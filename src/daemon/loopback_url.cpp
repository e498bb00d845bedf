#include "daemon/loopback_url.hpp"

#include "base/request_url.hpp"

namespace torvane::daemon {

std::optional<std::string> daemon_request_address(std::string_view url_text) {
  // A daemon address has no use for credentials, and an authority that some
  // parser reads with them is one that parsers disagree about.
  auto url = base::parse_request_url(url_text);
  if (!url || url->scheme != "http" || !url->host || !base::is_loopback_host(*url->host)) return std::nullopt;
  return url->href();
}

bool is_acceptable_daemon_url(std::string_view url_text) { return daemon_request_address(url_text).has_value(); }

}  // namespace torvane::daemon
