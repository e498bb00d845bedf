#pragma once
// IP address hosts: IPv4 in every form browsers accept (one to four parts, decimal, octal with a
// leading zero, hex with "0x"), and IPv6 with "::" and an embedded IPv4 tail.
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace torvane::base::url_detail {

// True when the last label of an ASCII domain (a trailing empty label aside) is a number, so the
// domain must be read as an IPv4 address.
bool ends_in_a_number(std::string_view domain);

// Both give the address serialised: dotted decimal, or "[v6]" with the longest zero run as "::".
Result<std::string> parse_ipv4(std::string_view input);
Result<std::string> parse_ipv6(std::string_view inside_brackets);

}  // namespace torvane::base::url_detail
