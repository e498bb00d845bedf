#pragma once
// The three observers of a sign-in window: the address poller (every 80 ms),
// the window watcher (every 250 ms) and the hook on the window's destruction.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "base/url.hpp"
#include "cloud_auth/sign_in_state.hpp"
#include "shell/app.hpp"

namespace torvane::cloud_auth {

inline constexpr std::chrono::milliseconds kPollPeriod{80};
inline constexpr std::chrono::milliseconds kWatchPeriod{250};

struct WatchedWindow {
  shell::App* app;
  std::string label;
  std::string gateway_origin;
  std::shared_ptr<SignInState> state;
};

// Reads the window's address until it shows a result: the loopback result
// page (delivered at once) or a desktop callback with a code (exchanged).
// Sends a window stuck on "about:blank", or whose address cannot be read,
// back to the login page.
void start_address_poller(const WatchedWindow& window, base::Url login, std::uint16_t receiver_port);

// Notices the end of the window within 250 ms.
void start_window_watcher(const WatchedWindow& window);

// Registers the hook on the window's destruction.
void hook_window_destroyed(const WatchedWindow& window);

}  // namespace torvane::cloud_auth
