#include "base/request_url.hpp"

#include <algorithm>
#include <string>

namespace torvane::base {

namespace {

// Whether the text has user info as the generic URI syntax (and libcurl with
// it) reads an authority: an "@" after "scheme://" and before the first "/",
// "?" or "#". The URL Standard also ends the authority at "\".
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

Result<Url> parse_request_url(std::string_view text) {
  auto url = parse_url(text);
  if (!url) return url;
  if (!url->username.empty() || !url->password.empty() || has_generic_user_info(text))
    return err(std::string(kAddressWithUserInfo));
  return url;
}

}  // namespace torvane::base
