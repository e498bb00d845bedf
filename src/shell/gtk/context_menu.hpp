#pragma once
// The web view's own context menu. A release build is an application, not a browser: its menu keeps only the
// editing entries (cut, copy, paste, select all, spelling) and drops navigation (Back, Forward, Reload), link and
// download entries and the inspector; where nothing is left no menu opens. Debug builds keep WebKit's whole menu,
// with the web inspector in it.
#include <webkit2/webkit2.h>

namespace torvane::shell::gtk {

#ifdef NDEBUG
inline constexpr bool kDebugBuild = false;
#else
inline constexpr bool kDebugBuild = true;
#endif

// Whether a release build shows the entry of this stock action.
bool kept_in_release_menu(WebKitContextMenuAction action);

// Removes what a release build does not show, and separators left at the ends or doubled. Returns whether an entry
// other than a separator is left.
bool trim_to_release_menu(WebKitContextMenu* menu);

// In a release build, the view's context menus are trimmed as above; in a debug build nothing changes.
void apply_context_menu_policy(WebKitWebView* view);

}  // namespace torvane::shell::gtk
