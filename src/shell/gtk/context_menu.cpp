/*
 * Cuts the menu WebKit is about to open down to its editing entries in a release build. The signal
 * handler passes the menu to the trimming function, which edits it in place, and lets it open only
 * if an entry was kept.
 */
#include "shell/gtk/context_menu.hpp"

#include <vector>

namespace torvane::shell::gtk {

namespace {

bool is_separator(WebKitContextMenuItem* item) { return webkit_context_menu_item_is_separator(item); }

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  // TRUE stops WebKit from showing a menu.
  return trim_to_release_menu(menu) ? FALSE : TRUE;
}

}  // namespace

// A list of what stays, so an action not named here, custom entries included, is dropped.
bool kept_in_release_menu(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
      return true;
    default:
      return false;
  }
}

bool trim_to_release_menu(WebKitContextMenu* menu) {
  // Copied first, because removing an item changes the list being walked.
  std::vector<WebKitContextMenuItem*> items;
  for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
    items.push_back(WEBKIT_CONTEXT_MENU_ITEM(l->data));
  }
  bool after_entry = false;  // a separator is kept only between two kept entries
  // A separator waits here until a kept entry follows. From Back, separator, Copy, separator,
  // separator, Reload only Copy stays: the first separator has no entry before it, the third is a
  // double, and the second is still waiting at the end.
  WebKitContextMenuItem* pending_separator = nullptr;
  bool any = false;
  for (WebKitContextMenuItem* item : items) {
    if (is_separator(item)) {
      if (after_entry && !pending_separator) {
        pending_separator = item;
      } else {
        webkit_context_menu_remove(menu, item);
      }
      continue;
    }
    if (!kept_in_release_menu(webkit_context_menu_item_get_stock_action(item))) {
      webkit_context_menu_remove(menu, item);
      continue;
    }
    any = true;
    after_entry = true;
    pending_separator = nullptr;
  }
  // Nothing kept came after this one, so it would close the menu.
  if (pending_separator) webkit_context_menu_remove(menu, pending_separator);
  return any;
}

void apply_context_menu_policy(WebKitWebView* view) {
  if constexpr (!kDebugBuild) g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

}  // namespace torvane::shell::gtk
