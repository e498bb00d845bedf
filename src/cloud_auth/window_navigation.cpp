/*
 * Decides whether the sign-in window may follow a navigation, and wraps that decision in a guard
 * that owns its copies of the gateway origin and receiver port. Local-origin targets are refused,
 * ordinary ones pass, and a result address passes only when the source page has the gateway's
 * origin.
 */
#include "cloud_auth/window_navigation.hpp"

#include "base/url.hpp"
#include "cloud_auth/address_rules.hpp"
#include "shell/app.hpp"

namespace torvane::cloud_auth {

namespace {

// What the window observers take as the sign-in's result when the window
// shows it.
bool is_result_address(const base::Url& url, std::uint16_t receiver_port) {
  return is_loopback_result_url(url, receiver_port) || is_auth_callback_url(url);
}

}  // namespace

bool sign_in_window_may_go(const std::string& to, const std::string& from, const std::string& gateway_origin,
                           std::uint16_t receiver_port) {
  if (shell::App::is_local_origin(to)) return false;
  auto target = base::parse_url(to);
  // A target that does not parse passes, but a source that does not parse refuses a result
  // address.
  if (!target || !is_result_address(*target, receiver_port)) return true;
  auto source = base::parse_url(from);
  return source && source->origin() == gateway_origin;
}

std::shared_ptr<const shell::NavigationGuard> sign_in_navigation_guard(std::string gateway_origin,
                                                                       std::uint16_t receiver_port) {
  return std::make_shared<const shell::NavigationGuard>(
      [gateway_origin = std::move(gateway_origin), receiver_port](const std::string& to, const std::string& from) {
        return sign_in_window_may_go(to, from, gateway_origin, receiver_port);
      });
}

}  // namespace torvane::cloud_auth
