#pragma once
// The host part of an address: domains (through international domain name mapping), IPv4 in all
// the forms browsers accept, IPv6, and the opaque hosts of schemes without special rules.
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace torvane::base::url_detail {

// Parses the host text between the authority's delimiters and gives it serialised: a lower-case
// ASCII domain, dotted-decimal IPv4, "[v6]" in its shortest form, or a percent-encoded opaque host.
Result<std::string> parse_host(std::string_view input, bool is_opaque);

}  // namespace torvane::base::url_detail
