#pragma once
// The system's text for an errno value, shared by the platform's files.
#include <string>
#include <system_error>

namespace torvane::platform {

inline std::string errno_text(int code) { return std::generic_category().message(code); }

}  // namespace torvane::platform
