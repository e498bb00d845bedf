// The resolved access table: the plugin commands the application's own page
// may call, each from window "main" only. Stored ready-made rather than
// derived from the manifests at run time.
#include <array>
#include <span>
#include <string_view>

#include "config/access.hpp"

namespace torvane::config {
namespace {

// Turns fixed lists of command names, grouped by plugin, into the map that AccessAuthority
// searches when the page calls a command. command_access_table() walks kAllowed group by group and
// builds one key and one local grant per command. The names are views into constants with static
// storage, while the returned table owns copies of its strings. The denied map stays empty, so a
// command absent from these lists is refused because its key is not found.
struct PluginCommands {
  std::string_view plugin;
  std::span<const std::string_view> commands;
};

// The array size must equal the number of names: a larger size compiles, but fills the rest with
// empty views, which would become keys such as "plugin:app|".
constexpr std::array<std::string_view, 8> kApp = {
    "bundle_type",     "identifier",    "name",                      "register_listener",
    "remove_listener", "shell_version", "supports_multiple_windows", "version"};
constexpr std::array<std::string_view, 4> kEvent = {"emit", "emit_to", "listen", "unlisten"};
constexpr std::array<std::string_view, 5> kImage = {"from_bytes", "from_path", "new", "rgba", "size"};
constexpr std::array<std::string_view, 22> kMenu = {
    "append",          "create_default",  "get",
    "insert",          "is_checked",      "is_enabled",
    "items",           "new",             "popup",
    "prepend",         "remove",          "remove_at",
    "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
    "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked",
    "set_enabled",     "set_icon",        "set_text",
    "text"};
constexpr std::array<std::string_view, 16> kNotification = {
    "batch",          "cancel",         "check_permissions",     "create_channel",
    "delete_channel", "get_active",     "get_pending",           "is_permission_granted",
    "list_channels",  "notify",         "permission_state",      "register_action_types",
    "register_listener", "remove_active", "request_permission",  "show"};
constexpr std::array<std::string_view, 8> kPath = {
    "basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"};
constexpr std::array<std::string_view, 2> kProcess = {"exit", "restart"};
constexpr std::array<std::string_view, 1> kResources = {"close"};
// Of the five shell commands in the plugin's manifest, this one alone gets a key; "execute",
// "kill", "spawn" and "stdin_write" resolve to nullopt.
constexpr std::array<std::string_view, 1> kShell = {"open"};
constexpr std::array<std::string_view, 12> kTray = {
    "get_by_id",        "new",                      "remove_by_id",
    "set_icon",         "set_icon_as_template",     "set_icon_with_as_template",
    "set_menu",         "set_show_menu_on_left_click", "set_temp_dir_path",
    "set_title",        "set_tooltip",              "set_visible"};
constexpr std::array<std::string_view, 4> kUpdater = {"check", "download", "download_and_install",
                                                      "install"};
constexpr std::array<std::string_view, 4> kWebview = {"get_all_webviews", "internal_toggle_devtools",
                                                      "webview_position", "webview_size"};
// These are the 28 commands of the "core:window" default set plus "start_dragging" and
// "start_resize_dragging", so the list cannot be regenerated from that set alone.
constexpr std::array<std::string_view, 30> kWindow = {
    "activity_name",    "available_monitors", "current_monitor",
    "cursor_position",  "get_all_windows",    "inner_position",
    "inner_size",       "internal_toggle_maximize", "is_always_on_top",
    "is_closable",      "is_decorated",       "is_enabled",
    "is_focused",       "is_fullscreen",      "is_maximizable",
    "is_maximized",     "is_minimizable",     "is_minimized",
    "is_resizable",     "is_visible",         "monitor_from_point",
    "outer_position",   "outer_size",         "primary_monitor",
    "scale_factor",     "scene_identifier",   "start_dragging",
    "start_resize_dragging", "theme",         "title"};

// Plugin names here carry no "core:" prefix, unlike the manifest keys: "core:window" there is
// "window" here.
constexpr std::array<PluginCommands, 13> kAllowed = {{
    {"app", kApp},
    {"event", kEvent},
    {"image", kImage},
    {"menu", kMenu},
    {"notification", kNotification},
    {"path", kPath},
    {"process", kProcess},
    {"resources", kResources},
    {"shell", kShell},
    {"tray", kTray},
    {"updater", kUpdater},
    {"webview", kWebview},
    {"window", kWindow},
}};

// Has no wildcard, so it matches that exact label only, and must equal the label given to the main
// window in the context.
constexpr std::string_view kMainWindowPattern = "main";

}  // namespace

CommandAccessTable command_access_table() {
  CommandAccessTable table;
  for (const PluginCommands& group : kAllowed) {
    for (std::string_view command : group.commands) {
      CommandGrant grant;
      grant.context = GrantContext::Local();
      // webview_patterns stays empty and an empty list matches nothing, so the window label alone
      // decides.
      grant.window_patterns.emplace_back(kMainWindowPattern);
      // For the group "window" and the command "title" this gives "plugin:window|title"; callers
      // must look up exactly this form.
      std::string key = "plugin:" + std::string(group.plugin) + "|" + std::string(command);
      // A name listed twice replaces its own entry with an equal one, so each key holds exactly
      // one grant.
      table.allowed.insert_or_assign(std::move(key), std::vector<CommandGrant>{std::move(grant)});
    }
  }
  return table;
}

}  // namespace torvane::config
