#pragma once
// The application's generated context: constant configuration from which the
// shell builds the application.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "config/access.hpp"
#include "shell/assets.hpp"

namespace torvane::config {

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
  std::optional<std::string> theme;  // "light" or "dark"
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
};

struct BundleConfiguration {
  std::optional<std::string> product_name;
  std::optional<std::string> version;
  std::string identifier;
  std::vector<WindowSettings> windows;
  std::optional<std::string> content_security_policy;
  bool freeze_object_prototype = false;
  bool has_tray_icon = false;
  std::string frontend_source;
  std::vector<std::string> icon_files;
  std::map<std::string, json> plugin_settings;
};

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre, build;
  std::string to_string() const;
};

struct PackageInformation {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string package_name;
};

struct Icon {
  const std::uint8_t* rgba;  // width * height * 4 bytes, constant data
  std::uint32_t width;
  std::uint32_t height;
};

struct ApplicationContext {
  BundleConfiguration config;
  PackageInformation package_information;
  Icon default_window_icon;
  std::shared_ptr<AccessAuthority> access_authority;
  // Script texts installed in every web view's main frame, in this order.
  const std::vector<std::string_view>* global_api_scripts = nullptr;
  std::unique_ptr<shell::EmbeddedAssetTable> embedded_assets;
};

// Builds the context from constants; the table comes back inside it.
ApplicationContext build_context(const shell::EmbeddedAssetTable& assets);

// Parses "MAJOR.MINOR.PATCH[-pre][+build]"; nullopt when it is no version.
std::optional<SemVer> parse_semver(std::string_view text);

}  // namespace torvane::config
