#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace torvane::timeutil {

using Clock = std::chrono::system_clock;

// UTC, RFC 3339, exactly three fractional digits and "Z": 24 characters.
std::string rfc3339_millis(Clock::time_point t);
inline std::string now_rfc3339_millis() { return rfc3339_millis(Clock::now()); }

// A moment to the millisecond. Unlike Clock::time_point (nanoseconds in 64 bits, which reach only from 1677 to
// 2262) it holds every year an RFC 3339 text can name.
using Millis = std::chrono::sys_time<std::chrono::milliseconds>;

// Parses an RFC 3339 date-time (any offset, any number of fractional digits; those past the millisecond are
// dropped).
std::optional<Millis> parse_rfc3339(std::string_view text);

}  // namespace torvane::timeutil
