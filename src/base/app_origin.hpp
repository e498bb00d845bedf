#pragma once
// The address under which the embedded front end is served. A page counts as
// the application's own exactly when its address has this scheme and host;
// the daemon sees this origin on relayed calls.
#include <string_view>

namespace torvane {

inline constexpr std::string_view kAppScheme = "torvane";
inline constexpr std::string_view kAppHost = "localhost";
inline constexpr std::string_view kAppOrigin = "torvane://localhost";
static_assert(kAppOrigin.substr(0, kAppScheme.size()) == kAppScheme &&
              kAppOrigin.substr(kAppScheme.size(), 3) == "://" && kAppOrigin.substr(kAppScheme.size() + 3) == kAppHost);

}  // namespace torvane
