#pragma once
// Addresses that requests are sent to. The URL parser here follows the URL
// Standard, the HTTP client (libcurl) the generic URI syntax, and the two
// read some texts differently; an address is therefore parsed once, judged on
// that parse, and the client is handed the parse's serialisation, never the
// text it came from.
#include <string_view>

#include "base/result.hpp"
#include "base/url.hpp"

namespace torvane::base {

// The text parsed for a request: refused when it does not parse, or when it
// carries user info in either reading. The two disagree where the authority
// ends ("http://127.0.0.1\@192.0.2.2" is the host 127.0.0.1 for the URL
// Standard, the user "127.0.0.1\" at 192.0.2.2 for libcurl), so user info in
// either is an address whose host is not settled. Send requests to href() of
// the answer, and decide the proxy from its host.
Result<Url> parse_request_url(std::string_view text);

// The error of parse_request_url for an address with user info.
inline constexpr std::string_view kAddressWithUserInfo = "the address carries a user name or password";

}  // namespace torvane::base
