/*
 * Builds a libdbusmenu tree with one child per entry of kTrayMenu and serves it at the given
 * object path. Each child's activation signal carries a pointer to an Item, which leads back to
 * the owning Impl and so to the click handler with that entry's id. Impl must therefore live as
 * long as the tree can still send signals.
 */
#include "tray/dbus_menu.hpp"

#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>

#include <vector>

#include "tray/menu.hpp"

namespace torvane::tray {

struct DbusMenu::Impl {
  struct Item {
    Impl* impl;
    std::string_view id;
  };
  MenuClickHandler on_click;
  // Held by pointer because the signal connections keep raw Item addresses, which must not move
  // when the vector grows.
  std::vector<std::unique_ptr<Item>> items;
  DbusmenuServer* server = nullptr;
  DbusmenuMenuitem* root = nullptr;

  static void activated(DbusmenuMenuitem*, guint, gpointer data) {
    auto* item = static_cast<Item*>(data);
    item->impl->on_click(item->id);
  }
};

DbusMenu::DbusMenu(const std::string& object_path, MenuClickHandler on_click) : impl_(std::make_unique<Impl>()) {
  impl_->on_click = std::move(on_click);
  impl_->root = dbusmenu_menuitem_new();
  for (const auto& entry : kTrayMenu) {
    DbusmenuMenuitem* mi = dbusmenu_menuitem_new();
    std::string text(entry.text);
    dbusmenu_menuitem_property_set(mi, DBUSMENU_MENUITEM_PROP_LABEL, text.c_str());
    dbusmenu_menuitem_property_set_bool(mi, DBUSMENU_MENUITEM_PROP_ENABLED, TRUE);
    dbusmenu_menuitem_property_set_bool(mi, DBUSMENU_MENUITEM_PROP_VISIBLE, TRUE);
    impl_->items.push_back(std::make_unique<Impl::Item>(Impl::Item{impl_.get(), entry.id}));
    g_signal_connect(mi, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(&Impl::activated),
                     impl_->items.back().get());
    dbusmenu_menuitem_child_append(impl_->root, mi);
    // Appending gave the root its own reference, so the local one is dropped.
    g_object_unref(mi);
  }
  impl_->server = dbusmenu_server_new(object_path.c_str());
  dbusmenu_server_set_root(impl_->server, impl_->root);
}

DbusMenu::~DbusMenu() {
  g_object_unref(impl_->server);
  g_object_unref(impl_->root);
}

}  // namespace torvane::tray
