#pragma once
// The sign-in windows: their labels and settings, and their clean-up.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app.hpp"
#include "shell/window_settings.hpp"

namespace torvane::cloud_auth {

inline constexpr std::string_view kSignInWindowTitle = "Torvane Cloud Sign-In";

// "cloud-auth", or "cloud-auth-" followed by anything.
bool is_auth_window_label(std::string_view label);

// "cloud-auth-N".
std::string auth_window_label(std::uint64_t number);

// The sign-in window: a 520 x 760 window, always on top, on the login page,
// that only the gateway's pages lead to a result (see window_navigation.hpp).
shell::WindowSettings sign_in_window_settings(const std::string& label, const std::string& login_url,
                                              const std::string& gateway_origin, std::uint16_t receiver_port);

// Asks every sign-in window to be destroyed; returns their labels.
std::vector<std::string> close_auth_windows(shell::App& app);

// close_auth_windows, then waits (50 ms steps, at most 40 checks) until no
// sign-in window is left; goes on regardless after that.
void close_stale_auth_windows(shell::App& app);

// Destroys the window with this label, if there is one, in a task of its own.
void spawn_close_auth_window(shell::App& app, std::string label);

}  // namespace torvane::cloud_auth
