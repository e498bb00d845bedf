// The application context, built once at start-up from constants and the
// build's settings.
#include <cstdlib>

#include "base/log.hpp"
#include "config/context.hpp"
#include "config/window_icon.hpp"
#include "shell/scripts/global_scripts.hpp"

#ifndef TORVANE_AUTHORS
#error "TORVANE_AUTHORS must be set by the build"
#endif

namespace torvane::config {
namespace {

// Assembles the shell's context: window and bundle settings, package information, the access
// authority, the icon, the scripts and the embedded assets. build_context() calls the helpers
// above it and joins their results. The name and version constants feed both the bundle
// configuration and the package information, which keeps the two in agreement.
constexpr std::string_view kProductName = "Torvane";
constexpr std::string_view kVersion = "0.1.5";

WindowSettings main_window() {
  WindowSettings w;  // every member not set here keeps the shell's default
  // The access table grants commands to exactly this label; renaming the window here alone would
  // make the page's plugin calls fail to resolve.
  w.label = "main";
  w.create = true;
  w.url = "index.html";
  w.width = 1280;
  w.height = 860;
  w.min_width = 900;
  w.min_height = 600;
  w.title = "Torvane Workbench";
  w.theme = "dark";
  w.title_bar_style = "overlay";
  w.hidden_title = true;
  w.additional_browser_args = std::string(kAdditionalBrowserArgs);
  return w;
}

BundleConfiguration bundle_configuration() {
  BundleConfiguration config;
  config.product_name = std::string(kProductName);
  config.version = std::string(kVersion);
  config.identifier = "com.torvane.desktop";
  config.windows.push_back(main_window());
  config.content_security_policy = std::nullopt;
  config.freeze_object_prototype = false;
  config.has_tray_icon = false;
  config.frontend_source = "../../web/dist";
  config.icon_files = {"icons/32x32.png",  "icons/128x128.png", "icons/128x128@2x.png",
                       "icons/icon.icns",  "icons/icon.ico",    "icons/icon.png"};
  config.plugin_settings.insert_or_assign("updater", updater_settings());
  return config;
}

PackageInformation package_information() {
  // The bundle configuration takes the version as plain text, so this is where a malformed value
  // is caught.
  auto version = parse_semver(kVersion);
  if (!version) {
    // Only a broken build gets here; the context thread must not go on.
    log::error(log::kLib, "built-in package version is not a semantic version");
    std::abort();
  }
  PackageInformation info;
  info.name = std::string(kProductName);
  info.version = *version;
  info.authors = TORVANE_AUTHORS;
  info.description = "Torvane Desktop Workbench - Next-Generation AI Security Platform";
  info.package_name = "torvane-desktop";
  return info;
}

}  // namespace

ApplicationContext build_context(const shell::EmbeddedAssetTable& assets) {
  ApplicationContext context;
  context.config = bundle_configuration();
  context.package_information = package_information();
  auto manifests = plugin_manifests();
  // Built independently of the manifests: the authority decides from this table, so editing a
  // manifest changes no decision.
  auto table = command_access_table();
  context.access_authority = std::make_shared<AccessAuthority>(std::move(manifests), std::move(table));
  // Both members refer to the same authority, one by its concrete type and one through the shell's
  // interface.
  context.command_access = context.access_authority;
  context.default_window_icon =
      Icon{default_window_icon_pixels().data(), kWindowIconSide, kWindowIconSide};
  context.global_api_scripts = &shell::global_api_scripts();
  // Copies the caller's table, so the context owns its own table object.
  context.embedded_assets = std::make_unique<shell::EmbeddedAssetTable>(assets);
  return context;
}

}  // namespace torvane::config
