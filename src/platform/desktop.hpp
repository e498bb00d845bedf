#pragma once
// Desktop integration: notifications and the system's default handler.
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace torvane::platform {

Status show_notification(const std::string& title, const std::string& body);

// True for addresses beginning with http://, https://, mailto: or tel:
// (scheme compared without regard to case).
bool is_openable_address(std::string_view address);

// Opens an address in the desktop's default handler (xdg-open).
Status open_in_default_handler(const std::string& address);

}  // namespace torvane::platform
