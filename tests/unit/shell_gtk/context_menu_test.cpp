// The release build's context menu: editing entries stay, navigation and the inspector go, and no separator is
// left dangling.
#include "shell/gtk/context_menu.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace torvane::shell::gtk {
namespace {

// Stands for a separator in the lists below. WebKit's stock actions are not negative, so -1 can't
// be mistaken for one.
constexpr int kSeparator = -1;

// Builds a real menu from stock actions and kSeparator. The menu takes over each new item's
// floating reference, so the caller has only the menu itself to release.
WebKitContextMenu* menu_of(std::initializer_list<int> entries) {
  WebKitContextMenu* menu = webkit_context_menu_new();
  for (int e : entries) {
    webkit_context_menu_append(menu, e == kSeparator ? webkit_context_menu_item_new_separator()
                                                     : webkit_context_menu_item_new_from_stock_action(
                                                           static_cast<WebKitContextMenuAction>(e)));
  }
  return menu;
}

// Reads a menu back in the encoding menu_of takes, so the two can be compared as plain numbers.
// The list belongs to the menu and must not be freed here.
std::vector<int> entries_of(WebKitContextMenu* menu) {
  std::vector<int> out;
  for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    out.push_back(webkit_context_menu_item_is_separator(item) ? kSeparator
                                                              : webkit_context_menu_item_get_stock_action(item));
  }
  return out;
}

TEST(ReleaseContextMenu, KeepsEditingAndDropsNavigation) {
  constexpr int back = WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, forward = WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD,
                reload = WEBKIT_CONTEXT_MENU_ACTION_RELOAD, inspect = WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT,
                copy = WEBKIT_CONTEXT_MENU_ACTION_COPY, paste = WEBKIT_CONTEXT_MENU_ACTION_PASTE,
                cut = WEBKIT_CONTEXT_MENU_ACTION_CUT, all = WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
                open_link = WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
                download = WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK;
  struct Case {
    const char* what;
    std::initializer_list<int> before;
    std::vector<int> after;
    bool shown;
  } cases[] = {
      {"page background", {back, forward, kSeparator, reload, kSeparator, inspect}, {}, false},
      {"selected text", {copy, kSeparator, inspect}, {copy}, true},
      {"text field",
       {cut, copy, paste, kSeparator, all, kSeparator, inspect},
       {cut, copy, paste, kSeparator, all},
       true},
      {"link", {open_link, download, kSeparator, copy}, {copy}, true},
      {"doubled and trailing separators",
       {copy, kSeparator, kSeparator, reload, kSeparator, paste, kSeparator},
       {copy, kSeparator, paste},
       true},
      {"empty", {}, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WebKitContextMenu* menu = menu_of(c.before);
    // The menu is trimmed in place, and the result tells whether anything is left to show. In the
    // doubled case, dropping reload leaves three separators in a row between copy and paste: they
    // become one, and the trailing one goes. On the page background no entry survives, so the
    // separators go too and the result is false.
    EXPECT_EQ(trim_to_release_menu(menu), c.shown);
    EXPECT_EQ(entries_of(menu), c.after);
    g_object_unref(menu);
  }
}

}  // namespace
}  // namespace torvane::shell::gtk
