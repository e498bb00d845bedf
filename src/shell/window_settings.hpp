#pragma once
// The settings a window is made from, as the configuration gives them.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace torvane::shell {

struct LogicalSize {
  double width = 0;
  double height = 0;
  bool operator==(const LogicalSize&) const = default;
};

struct LogicalPosition {
  double x = 0;
  double y = 0;
  bool operator==(const LogicalPosition&) const = default;
};

struct Rgba {
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 0;
  bool operator==(const Rgba&) const = default;
};

// Visual effects of a window (platform effect names, e.g. "mica").
struct WindowEffects {
  std::vector<std::string> effects;
  std::optional<std::string> state;
  std::optional<double> radius;
  std::optional<Rgba> color;
  bool operator==(const WindowEffects&) const = default;
};

// Keeps a window inside its monitor: either a flag or a margin.
using PreventOverflow = std::variant<bool, LogicalSize>;

// Asked before the web view of a window that shows pages of another origin
// goes to an address `to`: `from` is the address that leads it there (for a
// server redirect the address that redirected, else the page on show, whose
// script or link started the navigation). False keeps the window where it is.
using NavigationGuard = std::function<bool(const std::string& to, const std::string& from)>;

struct WindowSettings {
  std::string label = "main";
  bool create = true;
  std::string url = "index.html";
  std::optional<std::string> user_agent;
  bool drag_drop_enabled = true;
  bool center = false;
  std::optional<double> x, y;
  double width = 800;
  double height = 600;
  std::optional<double> min_width, min_height, max_width, max_height;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  std::optional<std::string> title;  // absent: the shell's default title
  bool fullscreen = false;
  bool focus = true;
  bool focusable = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool always_on_bottom = false;
  bool always_on_top = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  std::optional<std::string> theme;         // "light" or "dark"
  std::string title_bar_style = "visible";  // "visible", "transparent" or "overlay"
  bool hidden_title = false;
  bool accept_first_mouse = false;
  std::optional<std::string> additional_browser_args;
  bool shadow = true;
  bool incognito = false;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool use_https_scheme = false;
  std::optional<bool> devtools;
  bool javascript_disabled = false;
  bool allow_link_preview = true;
  std::string scroll_bar_style = "default";
  bool general_autofill_enabled = true;
  // Members the shell also reads; "main" leaves every one of them at its
  // absent value.
  std::optional<PreventOverflow> prevent_overflow;
  std::optional<std::string> window_classname;
  std::optional<LogicalPosition> traffic_light_position;
  std::optional<std::string> tabbing_identifier;
  std::optional<WindowEffects> window_effects;
  std::optional<std::string> parent;
  std::optional<std::string> proxy_url;
  std::optional<Rgba> background_color;
  std::optional<std::string> background_throttling;  // "disabled", "suspend" or "throttle"
  bool disable_input_accessory_view = false;
  std::optional<std::string> data_directory;
  std::optional<std::array<std::uint8_t, 16>> data_store_identifier;
  std::optional<std::string> activity_name;
  std::optional<std::string> created_by_activity_name;
  std::optional<std::string> requested_by_scene_identifier;
  // Absent: the engine's own rules (a window on the application's origin
  // keeps to it whatever this says).
  std::shared_ptr<const NavigationGuard> navigation_guard;

  bool operator==(const WindowSettings&) const = default;
};

}  // namespace torvane::shell
