/*
 * Builds the marked title of a security event and passes it with the body to the app's desktop
 * notification state, prefixing the error text if that fails.
 */
#include "app/security_notification.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "shell/notifications.hpp"

namespace torvane::app {

std::string security_notification_title(const std::string& title, const std::optional<std::string>& severity) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kMarks = {{
      {"high", "[HIGH] "},
      {"critical", "[CRITICAL] "},
      {"dlp", "[DLP BLOCKED] "},
  }};
  // The match is exact and case-sensitive: "high" with title "Scan" gives "[HIGH] Scan", while
  // "High" falls through to "Torvane: Scan".
  if (severity)
    for (const auto& [name, mark] : kMarks)
      if (*severity == name) return std::string(mark) + title;
  return "Torvane: " + title;
}

Status send_security_notification(shell::App& app, const std::string& title, const std::string& body,
                                  const std::optional<std::string>& severity) {
  Status shown = app.state<shell::DesktopNotifications>().show({security_notification_title(title, severity), body});
  if (!shown) return err("Failed to show notification: " + shown.error());
  return {};
}

}  // namespace torvane::app
