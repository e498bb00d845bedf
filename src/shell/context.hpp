#pragma once
// What the shell builds the application from: the bundle configuration, the
// package's name and version, the window icon, the page scripts, the embedded
// front end and the authority that decides the page's calls. The
// configuration fills it in.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/semver.hpp"
#include "shell/assets.hpp"
#include "shell/window_settings.hpp"

namespace torvane::shell {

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
  // Plugin name -> settings. Plain json keeps object members in byte order;
  // the updater object's members (endpoints, pubkey, windows) are already in
  // that order, so its text comes out in insertion order too.
  std::map<std::string, json> plugin_settings;
};

using torvane::SemVer;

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

struct CallOrigin {
  bool local = true;
  std::string url;  // the page's address when remote
  static CallOrigin Local() { return {true, {}}; }
  static CallOrigin Remote(std::string url) { return {false, std::move(url)}; }
};

// Decides whether a page may make a call.
class CommandAccess {
 public:
  virtual ~CommandAccess() = default;
  virtual bool allows(std::string_view key, std::string_view window_label, std::string_view webview_label,
                      const CallOrigin& origin) const = 0;
  // Whether the program's own commands need a grant from local pages too.
  virtual bool checks_own_commands() const = 0;
};

struct Context {
  BundleConfiguration config;
  PackageInformation package_information;
  Icon default_window_icon;
  std::shared_ptr<const CommandAccess> command_access;
  // Script texts installed in every web view's main frame, in this order.
  const std::vector<std::string_view>* global_api_scripts = nullptr;
  std::unique_ptr<EmbeddedAssetTable> embedded_assets;
};

}  // namespace torvane::shell
