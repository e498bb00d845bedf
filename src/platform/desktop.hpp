#pragma once
// Desktop integration: notifications and the system's default handler.
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace torvane::platform {

// Queues a desktop notification (libnotify) for a background thread that
// shows notifications one after the other, and answers at once. The body is
// shown as the text it is, markup escaped for servers that read markup. Failures of
// the notification server are not reported; only a queue that cannot be
// started is an error.
Status show_notification_in_background(const std::string& title, const std::string& body);

// True for addresses beginning with http://, https://, mailto: or tel:
// (scheme compared without regard to case).
bool is_openable_address(std::string_view address);

// Opens an address in the desktop's default handler (xdg-open), which lives on
// by itself: returns once the handler has started. The error is the system's
// text for a handler that could not be started.
Status open_in_default_handler(const std::string& address);

}  // namespace torvane::platform
