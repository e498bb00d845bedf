#pragma once
#include <string>
#include <string_view>

namespace torvane::text {

// Replaces every invalid UTF-8 sequence with U+FFFD (one per maximal invalid
// subpart, as the WHATWG / Unicode "best practice" decoders do).
std::string utf8_lossy(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

// Trims Unicode white space (the White_Space property) from both ends.
std::string_view trim(std::string_view s);

bool starts_with(std::string_view s, std::string_view prefix);
bool ends_with(std::string_view s, std::string_view suffix);

}  // namespace torvane::text
