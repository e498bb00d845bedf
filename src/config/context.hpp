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
#include <variant>
#include <vector>

#include "base/json.hpp"
#include "config/access.hpp"
#include "shell/context.hpp"

namespace torvane::config {

// The shell's own types, under the names the configuration uses.
using shell::BundleConfiguration;
using shell::Icon;
using shell::LogicalPosition;
using shell::LogicalSize;
using shell::PackageInformation;
using shell::PreventOverflow;
using shell::Rgba;
using shell::SemVer;
using shell::WindowEffects;
using shell::WindowSettings;

// The shell's context with the concrete access authority it decides with.
struct ApplicationContext : shell::Context {
  std::shared_ptr<AccessAuthority> access_authority;
};

// The text both "main" and the sign-in windows hand to the browser engine.
inline constexpr std::string_view kAdditionalBrowserArgs =
    "--disable-features=SpareBindingForOriginProcesses,msWebOOUI,msPdfOOUI,"
    "msSmartScreenProtection --proxy-bypass-list=127.0.0.1;localhost;<local>";

// The `updater` entry of the plugin settings: endpoints, pubkey, windows.
json updater_settings();

// Builds the context from constants; the table comes back inside it.
ApplicationContext build_context(const shell::EmbeddedAssetTable& assets);

}  // namespace torvane::config
