#pragma once
// The notification set's desktop interface. The set keeps one in the
// application's managed state, so command bodies show notifications through
// the same path as the page's own notification calls.
#include <string>

#include "base/result.hpp"

namespace torvane::shell {

struct Notification {
  std::string title;
  std::string body;
};

class DesktopNotifications {
 public:
  // Hands the notification to a background task and answers at once: what
  // goes wrong while the desktop shows it (no notification server, for one)
  // is not reported back. Fails only when it cannot be handed over.
  Status show(const Notification& notification) const;
};

}  // namespace torvane::shell
