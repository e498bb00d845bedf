// The permission manifests of the shell's command sets and of the registered
// plugins. Each manifest is its command list plus its default set; the
// allow-/deny- permissions follow from the commands by one naming rule.
#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "config/access.hpp"

namespace torvane::config {
namespace {

using Names = std::span<const std::string_view>;

// Expands compact lists of command names into full permission manifests, one for each key in
// kManifests. plugin_manifests() passes each source to build_manifest(), which makes an allow and
// a deny permission per command, sorts them by identifier and attaches the default set. The
// sources only hold views of static arrays; the manifests own copies of the text. The default sets
// are copied as written, without a check that their members exist, so a new command has to be
// spelled consistently in both lists.
struct ManifestSource {
  std::string_view key;
  Names commands;         // byte order
  // Members are permission identifiers with hyphens, such as "allow-emit-to", not command names,
  // except in "core", whose members are references to other manifests' sets.
  Names default_members;  // stored order
};

// --- core: gathers the defaults of the nine built-in sets, no commands ---
constexpr std::array<std::string_view, 9> kCoreDefault = {
    "core:path:default",      "core:event:default", "core:window:default",
    "core:webview:default",   "core:app:default",   "core:image:default",
    "core:resources:default", "core:menu:default",  "core:tray:default"};

// --- core:app ---
constexpr std::array<std::string_view, 15> kAppCommands = {
    "app_hide",          "app_show",        "bundle_type",         "default_window_icon",
    "fetch_data_store_identifiers", "identifier", "name",          "register_listener",
    "remove_data_store", "remove_listener", "set_app_theme",       "set_dock_visibility",
    "shell_version",     "supports_multiple_windows", "version"};
// Leaves out 7 of the 15 commands, among them showing and hiding the application, setting its
// theme and removing a data store. Those still get allow and deny permissions, but the default set
// does not name them.
constexpr std::array<std::string_view, 8> kAppDefault = {
    "allow-version",          "allow-name",           "allow-shell-version",
    "allow-identifier",       "allow-bundle-type",    "allow-register-listener",
    "allow-remove-listener",  "allow-supports-multiple-windows"};

// --- core:event ---
constexpr std::array<std::string_view, 4> kEventCommands = {"emit", "emit_to", "listen", "unlisten"};
// Covers all four event commands. The order differs from the command list and is kept as written,
// because build_manifest() sorts permissions but not set members.
constexpr std::array<std::string_view, 4> kEventDefault = {"allow-listen", "allow-unlisten",
                                                           "allow-emit", "allow-emit-to"};

// --- core:image ---
constexpr std::array<std::string_view, 5> kImageCommands = {"from_bytes", "from_path", "new", "rgba",
                                                            "size"};
// Names every image command, so a command added above needs its "allow-" entry here too if the set
// is to stay complete.
constexpr std::array<std::string_view, 5> kImageDefault = {"allow-new", "allow-from-bytes",
                                                           "allow-from-path", "allow-rgba", "allow-size"};

// --- core:menu ---
constexpr std::array<std::string_view, 22> kMenuCommands = {
    "append",          "create_default",  "get",
    "insert",          "is_checked",      "is_enabled",
    "items",           "new",             "popup",
    "prepend",         "remove",          "remove_at",
    "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
    "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked",
    "set_enabled",     "set_icon",        "set_text",
    "text"};
// Holds an entry for each of the 22 menu commands. Every underscore becomes a hyphen, so
// "set_as_help_menu_for_nsapp" must appear here as "allow-set-as-help-menu-for-nsapp".
constexpr std::array<std::string_view, 22> kMenuDefault = {
    "allow-new",          "allow-append",          "allow-prepend",
    "allow-insert",       "allow-remove",          "allow-remove-at",
    "allow-items",        "allow-get",             "allow-popup",
    "allow-create-default", "allow-set-as-app-menu", "allow-set-as-window-menu",
    "allow-text",         "allow-set-text",        "allow-is-enabled",
    "allow-set-enabled",  "allow-set-accelerator", "allow-set-as-windows-menu-for-nsapp",
    "allow-set-as-help-menu-for-nsapp", "allow-is-checked", "allow-set-checked",
    "allow-set-icon"};

// --- core:path ---
constexpr std::array<std::string_view, 8> kPathCommands = {
    "basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"};
// Lists all eight path commands. The set is reached from the "core" manifest through the reference
// "core:path:default", so renaming the key "core:path" would leave that reference without a
// target.
constexpr std::array<std::string_view, 8> kPathDefault = {
    "allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join",
    "allow-dirname",           "allow-extname", "allow-basename",  "allow-is-absolute"};

// --- core:resources ---
constexpr std::array<std::string_view, 1> kResourcesCommands = {"close"};
// The identifier "allow-close" also exists in "core:window", where it permits a different command;
// identifiers are unique only within one manifest.
constexpr std::array<std::string_view, 1> kResourcesDefault = {"allow-close"};

// --- core:tray ---
constexpr std::array<std::string_view, 12> kTrayCommands = {
    "get_by_id",        "new",                      "remove_by_id",
    "set_icon",         "set_icon_as_template",     "set_icon_with_as_template",
    "set_menu",         "set_show_menu_on_left_click", "set_temp_dir_path",
    "set_title",        "set_tooltip",              "set_visible"};
// All 12 tray commands are in the default set, including those that change the icon, menu and
// title.
constexpr std::array<std::string_view, 12> kTrayDefault = {
    "allow-new",         "allow-get-by-id",         "allow-remove-by-id",
    "allow-set-icon",    "allow-set-menu",          "allow-set-tooltip",
    "allow-set-title",   "allow-set-visible",       "allow-set-temp-dir-path",
    "allow-set-icon-as-template", "allow-set-icon-with-as-template",
    "allow-set-show-menu-on-left-click"};

// --- core:webview ---
constexpr std::array<std::string_view, 18> kWebviewCommands = {
    "clear_all_browsing_data", "create_webview",          "create_webview_window",
    "get_all_webviews",        "internal_toggle_devtools", "print",
    "reparent",                "set_webview_auto_resize", "set_webview_background_color",
    "set_webview_focus",       "set_webview_position",    "set_webview_size",
    "set_webview_zoom",        "webview_close",           "webview_hide",
    "webview_position",        "webview_show",            "webview_size"};
// Only 4 of the 18 webview commands are included: the list of webviews, position, size and the
// developer tools toggle. Creating, closing, moving or resizing a webview is left out.
constexpr std::array<std::string_view, 4> kWebviewDefault = {
    "allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
    "allow-internal-toggle-devtools"};

// --- core:window ---
constexpr std::array<std::string_view, 78> kWindowCommands = {
    "activity_name",        "available_monitors",     "center",
    "close",                "create",                 "current_monitor",
    "cursor_position",      "destroy",                "get_all_windows",
    "hide",                 "inner_position",         "inner_size",
    "internal_toggle_maximize", "is_always_on_top",   "is_closable",
    "is_decorated",         "is_enabled",             "is_focused",
    "is_fullscreen",        "is_maximizable",         "is_maximized",
    "is_minimizable",       "is_minimized",           "is_resizable",
    "is_visible",           "maximize",               "minimize",
    "monitor_from_point",   "outer_position",         "outer_size",
    "primary_monitor",      "request_user_attention", "scale_factor",
    "scene_identifier",     "set_always_on_bottom",   "set_always_on_top",
    "set_background_color", "set_badge_count",        "set_badge_label",
    "set_closable",         "set_content_protected",  "set_cursor_grab",
    "set_cursor_icon",      "set_cursor_position",    "set_cursor_visible",
    "set_decorations",      "set_effects",            "set_enabled",
    "set_focus",            "set_focusable",          "set_fullscreen",
    "set_icon",             "set_ignore_cursor_events", "set_max_size",
    "set_maximizable",      "set_min_size",           "set_minimizable",
    "set_overlay_icon",     "set_position",           "set_progress_bar",
    "set_resizable",        "set_shadow",             "set_simple_fullscreen",
    "set_size",             "set_size_constraints",   "set_skip_taskbar",
    "set_theme",            "set_title",              "set_title_bar_style",
    "set_visible_on_all_workspaces", "show",          "start_dragging",
    "start_resize_dragging", "theme",                 "title",
    "toggle_maximize",      "unmaximize",             "unminimize"};
// Takes 28 of the 78 window commands, mostly queries; "internal_toggle_maximize" is the one that
// changes the window. "start_dragging" and "start_resize_dragging" are absent here although the
// access table grants them, so this set and that table must be edited separately.
constexpr std::array<std::string_view, 28> kWindowDefault = {
    "allow-get-all-windows",  "allow-scale-factor",     "allow-inner-position",
    "allow-outer-position",   "allow-inner-size",       "allow-outer-size",
    "allow-is-fullscreen",    "allow-is-minimized",     "allow-is-maximized",
    "allow-is-focused",       "allow-is-decorated",     "allow-is-resizable",
    "allow-is-maximizable",   "allow-is-minimizable",   "allow-is-closable",
    "allow-is-visible",       "allow-is-enabled",       "allow-title",
    "allow-current-monitor",  "allow-primary-monitor",  "allow-monitor-from-point",
    "allow-available-monitors", "allow-cursor-position", "allow-theme",
    "allow-is-always-on-top", "allow-activity-name",    "allow-scene-identifier",
    "allow-internal-toggle-maximize"};

// --- notification ---
constexpr std::array<std::string_view, 16> kNotificationCommands = {
    "batch",          "cancel",         "check_permissions",     "create_channel",
    "delete_channel", "get_active",     "get_pending",           "is_permission_granted",
    "list_channels",  "notify",         "permission_state",      "register_action_types",
    "register_listener", "remove_active", "request_permission",  "show"};
// Covers all 16 notification commands, including those that request permission and manage
// channels.
constexpr std::array<std::string_view, 16> kNotificationDefault = {
    "allow-is-permission-granted", "allow-request-permission", "allow-notify",
    "allow-register-action-types", "allow-register-listener",  "allow-cancel",
    "allow-get-pending",           "allow-remove-active",      "allow-get-active",
    "allow-check-permissions",     "allow-show",               "allow-batch",
    "allow-list-channels",         "allow-delete-channel",     "allow-create-channel",
    "allow-permission-state"};

// --- process ---
constexpr std::array<std::string_view, 2> kProcessCommands = {"exit", "restart"};
// Both process commands are in the default set, so it includes ending the application as well as
// restarting it.
constexpr std::array<std::string_view, 2> kProcessDefault = {"allow-exit", "allow-restart"};

// --- shell ---
constexpr std::array<std::string_view, 5> kShellCommands = {"execute", "kill", "open", "spawn",
                                                            "stdin_write"};
// Just one of five commands: starting, feeding and killing processes stay outside the default set,
// which agrees with the access table's single shell entry.
constexpr std::array<std::string_view, 1> kShellDefault = {"allow-open"};

// --- updater ---
constexpr std::array<std::string_view, 4> kUpdaterCommands = {"check", "download",
                                                              "download_and_install", "install"};
// Includes every step the plugin offers, both the separate download and install and the combined
// command.
constexpr std::array<std::string_view, 4> kUpdaterDefault = {"allow-check", "allow-download",
                                                             "allow-install",
                                                             "allow-download-and-install"};

// In byte order of the keys.
const std::array<ManifestSource, 14> kManifests = {{
    {"core", {}, kCoreDefault},
    {"core:app", kAppCommands, kAppDefault},
    {"core:event", kEventCommands, kEventDefault},
    {"core:image", kImageCommands, kImageDefault},
    {"core:menu", kMenuCommands, kMenuDefault},
    {"core:path", kPathCommands, kPathDefault},
    {"core:resources", kResourcesCommands, kResourcesDefault},
    {"core:tray", kTrayCommands, kTrayDefault},
    {"core:webview", kWebviewCommands, kWebviewDefault},
    {"core:window", kWindowCommands, kWindowDefault},
    {"notification", kNotificationCommands, kNotificationDefault},
    {"process", kProcessCommands, kProcessDefault},
    {"shell", kShellCommands, kShellDefault},
    {"updater", kUpdaterCommands, kUpdaterDefault},
}};

// "set_as_app_menu" -> "set-as-app-menu".
std::string hyphenated(std::string_view command) {
  // Works on a copy because the view refers to constant text; a name without underscores comes
  // back unchanged.
  std::string out(command);
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

// Yields two permissions per command, so the 15 commands of "core:app" give 30 entries and the 78
// of "core:window" give 156. For "core" both loops run zero times and the manifest carries just
// its default set. Named permission sets stay empty and the scope schema stays unset.
PluginManifest build_manifest(const ManifestSource& source) {
  PluginManifest manifest;
  manifest.key = std::string(source.key);
  // Set for every manifest, so the optional holds a value even where there are no commands. A
  // reference such as "core:path:default" is stored as plain text and not resolved here;
  // find_permission() on the "core" manifest returns null for it.
  manifest.default_permission =
      PermissionSet{"default", "", std::vector<std::string>(source.default_members.begin(),
                                                            source.default_members.end())};
  for (std::string_view command : source.commands) {
    Permission allow;
    allow.identifier = "allow-" + hyphenated(command);
    // Keeps the command's own spelling with underscores, while the identifier uses hyphens:
    // "set_icon" gives the identifier "allow-set-icon" with the allowed command "set_icon".
    allow.allow.emplace_back(command);
    manifest.permissions.push_back(std::move(allow));
  }
  // Runs as a second pass so that all "allow-" entries come before the "deny-" ones, which is
  // already their byte order. With a sorted lowercase command list the sort below finds nothing to
  // move, since both "_" and "-" come before the letters.
  for (std::string_view command : source.commands) {
    Permission deny;
    deny.identifier = "deny-" + hyphenated(command);
    // Fills only the deny list. These entries describe what could be denied; they put nothing into
    // the access table's denied map, which is the one consulted for a call.
    deny.deny.emplace_back(command);
    manifest.permissions.push_back(std::move(deny));
  }
  // Identifiers are the lookup key: keep them in byte order whatever the
  // command list's order.
  std::sort(manifest.permissions.begin(), manifest.permissions.end(),
            [](const Permission& a, const Permission& b) { return a.identifier < b.identifier; });
  // From here on the permissions must stay sorted, because find_permission() does a binary search
  // and could miss an entry appended at the end.
  return manifest;
}

}  // namespace

// Builds a fresh vector on each call, and the caller owns it. The result keeps the order of
// kManifests, so the promised byte order of the keys rests on that array: there is no sort at this
// level, and a new manifest must be inserted at its proper place.
std::vector<PluginManifest> plugin_manifests() {
  std::vector<PluginManifest> manifests;
  // The count is known, so the vector allocates once and does not move finished manifests while it
  // grows.
  manifests.reserve(kManifests.size());
  for (const ManifestSource& source : kManifests) manifests.push_back(build_manifest(source));
  return manifests;
}

}  // namespace torvane::config
