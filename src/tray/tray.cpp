/*
 * Connects the parts of the tray: it takes the session bus, exports the menu, then exports the
 * icon item, which tells the panel the menu's object path. Both are handed to the application at
 * the end, and a failure before that destroys whatever was already exported. The click handlers
 * capture the application by reference, so it must outlive them.
 */
#include "tray/tray.hpp"

#include <gio/gio.h>

#include "tray/dbus_menu.hpp"
#include "tray/icon_pixmap.hpp"
#include "tray/menu.hpp"
#include "tray/status_notifier_item.hpp"

namespace torvane::tray {

namespace {

constexpr const char* kMenuPath = "/MenuBar";

// What the application holds for the rest of its life: the exported menu and
// icon (their handlers refer to the application).
struct Tray {
  // Members are destroyed in reverse order, so the icon leaves the bus before the menu it points
  // to.
  std::unique_ptr<DbusMenu> menu;
  std::unique_ptr<StatusNotifierItem> item;
};

}  // namespace

Status setup_tray(shell::App& app) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::string text = error->message;
    g_error_free(error);
    return err(text);
  }
  const shell::Icon& icon = app.context().default_window_icon;
  // Checked before argb32_network_order, which reads the pixels without testing the pointer.
  if (!icon.rgba || icon.width == 0 || icon.height == 0) shell::App::fatal("the default window icon is missing");

  auto tray = std::make_shared<Tray>();
  tray->menu = std::make_unique<DbusMenu>(kMenuPath, [&app](std::string_view id) { handle_tray_menu_event(app, id); });
  ItemDescription description{std::string(kTrayId),
                              app.context().config.product_name.value_or(std::string(kTrayTooltip)),
                              std::string(kTrayTooltip),
                              static_cast<int>(icon.width),
                              static_cast<int>(icon.height),
                              argb32_network_order(icon),
                              kMenuPath};
  auto item = StatusNotifierItem::export_on(
      bus, std::move(description), [&app](const TrayIconEvent& event) { handle_tray_icon_event(app, event); });
  // The item holds its own reference, so this one can go whether or not the export succeeded.
  g_object_unref(bus);
  if (!item) return err(item.error());
  tray->item = std::move(item).value();
  app.manage(tray);
  return {};
}

}  // namespace torvane::tray
