/*
 * Sign-in windows are recognised by their label: no list of them is kept here, and the closing
 * functions ask the App for its current windows. A new window therefore needs a label of the form
 * auth_window_label makes, or they will not find it. Destroying is a request, so
 * close_stale_auth_windows polls afterwards, while spawn_close_auth_window does not wait.
 */
#include "cloud_auth/auth_windows.hpp"

#include <chrono>
#include <thread>

#include "base/text.hpp"
#include "cloud_auth/window_navigation.hpp"
#include "config/context.hpp"

namespace torvane::cloud_auth {

namespace {

constexpr std::string_view kLabelStem = "cloud-auth";
constexpr int kStaleChecks = 40;
// 40 checks have 39 pauses between them, so the sleeping adds up to 1.95 seconds at most.
constexpr auto kStaleCheckPause = std::chrono::milliseconds(50);

// A desktop browser's identity, so that the gateway's login pages (and the
// identity providers behind them) serve their ordinary pages.
constexpr std::string_view kSignInUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 "
    "Safari/537.36";

bool any_auth_window(shell::App& app) {
  for (const auto& w : app.windows())
    if (is_auth_window_label(w->label())) return true;
  return false;
}

}  // namespace

bool is_auth_window_label(std::string_view label) {
  if (!text::starts_with(label, kLabelStem)) return false;
  // The size test comes first, so the index stays inside the label. "cloud-authority" shares the
  // stem but has no dash after it and is left alone.
  return label.size() == kLabelStem.size() || label[kLabelStem.size()] == '-';
}

std::string auth_window_label(std::uint64_t number) { return std::string(kLabelStem) + "-" + std::to_string(number); }

shell::WindowSettings sign_in_window_settings(const std::string& label, const std::string& login_url,
                                              const std::string& gateway_origin, std::uint16_t receiver_port) {
  shell::WindowSettings s;
  s.label = label;
  s.url = login_url;
  s.title = std::string(kSignInWindowTitle);
  s.width = 520;
  s.height = 760;
  s.x = 120;
  s.y = 80;
  s.resizable = true;
  s.visible = true;
  s.focus = true;
  s.always_on_top = true;
  s.user_agent = std::string(kSignInUserAgent);
  // The same engine arguments as window "main": among them, loopback
  // addresses never go through a proxy.
  s.additional_browser_args = std::string(config::kAdditionalBrowserArgs);
  s.navigation_guard = sign_in_navigation_guard(gateway_origin, receiver_port);
  return s;
}

std::vector<std::string> close_auth_windows(shell::App& app) {
  std::vector<std::string> labels;
  for (const auto& w : app.windows()) {
    if (!is_auth_window_label(w->label())) continue;
    w->destroy();
    labels.push_back(w->label());
  }
  return labels;
}

void close_stale_auth_windows(shell::App& app) {
  if (close_auth_windows(app).empty()) return;
  for (int check = 1; check <= kStaleChecks; ++check) {
    if (!any_auth_window(app)) return;
    // No pause after the last check, since no further look would follow it.
    if (check < kStaleChecks) std::this_thread::sleep_for(kStaleCheckPause);
  }
}

void spawn_close_auth_window(shell::App& app, std::string label) {
  // The task owns its label but borrows app, which must outlive it. The window is looked up when
  // the task runs, so one that is gone by then is simply not found.
  app.runtime().spawn([&app, label = std::move(label)] {
    if (auto w = app.get_window(label)) w->destroy();
  });
}

}  // namespace torvane::cloud_auth
