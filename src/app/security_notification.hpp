#pragma once
// The desktop notification of a security event, its title marked by the
// event's severity.
#include <optional>
#include <string>

#include "base/result.hpp"
#include "shell/app.hpp"

namespace torvane::app {

// "[HIGH] ", "[CRITICAL] " or "[DLP BLOCKED] " before the title for exactly
// "high", "critical" or "dlp"; "Torvane: " for any other severity or none.
std::string security_notification_title(const std::string& title, const std::optional<std::string>& severity);

// Shows the notification through the notification set's desktop interface,
// with the body unchanged and nothing else set. Answers once it is handed
// over, not when it appears.
Status send_security_notification(shell::App& app, const std::string& title, const std::string& body,
                                  const std::optional<std::string>& severity);

}  // namespace torvane::app
