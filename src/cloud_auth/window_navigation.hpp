#pragma once
// Where the sign-in window may go. It shows the gateway's pages and never the
// application's origin (a page of ours there would run with the program's own
// commands); and a result address (the loopback result page, a desktop
// callback) counts only when a page of the gateway led the window to it, so
// that a page of another site that the gateway links to cannot hand in a
// result of its own.
#include <cstdint>
#include <memory>
#include <string>

#include "shell/window_settings.hpp"

namespace torvane::cloud_auth {

// `to` and `from` as the shell's navigation guard gets them: the address the
// window would go to, and the address that leads it there.
bool sign_in_window_may_go(const std::string& to, const std::string& from, const std::string& gateway_origin,
                           std::uint16_t receiver_port);

std::shared_ptr<const shell::NavigationGuard> sign_in_navigation_guard(std::string gateway_origin,
                                                                       std::uint16_t receiver_port);

}  // namespace torvane::cloud_auth
