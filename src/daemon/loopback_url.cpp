#include "daemon/loopback_url.hpp"

#include <algorithm>

#include "base/url.hpp"

namespace torvane::daemon {

namespace {

// Whether the text has user info as the generic URI syntax (and libcurl with
// it) reads an authority: an "@" after "scheme://" and before the first "/",
// "?" or "#". The URL Standard also ends the authority at "\", so for it
// "http://127.0.0.1\@192.0.2.2" names 127.0.0.1 without user info, while those
// parsers read a user "127.0.0.1\" and the host 192.0.2.2.
bool has_generic_user_info(std::string_view url_text) {
  std::string text(url_text);
  std::erase_if(text, [](char c) { return c == '\t' || c == '\n' || c == '\r'; });
  auto colon = text.find(':');
  if (colon == std::string::npos || text.compare(colon + 1, 2, "//") != 0) return false;
  std::string_view authority = std::string_view(text).substr(colon + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  return authority.find('@') != std::string_view::npos;
}

}  // namespace

std::optional<std::string> daemon_request_address(std::string_view url_text) {
  auto url = base::parse_url(url_text);
  if (!url || url->scheme != "http" || !url->host || !base::is_loopback_host(*url->host)) return std::nullopt;
  // A daemon address has no use for credentials, and an authority that some
  // parser reads with them is one that parsers disagree about.
  if (!url->username.empty() || !url->password.empty() || has_generic_user_info(url_text)) return std::nullopt;
  return url->href();
}

bool is_acceptable_daemon_url(std::string_view url_text) { return daemon_request_address(url_text).has_value(); }

}  // namespace torvane::daemon
