#pragma once
// The tray icon as a StatusNotifierItem on the session bus: the item object,
// a bus name of its own, and its registration with the
// org.kde.StatusNotifierWatcher of the desktop's panel, made again whenever a
// watcher appears on the bus (none may be there yet when the program starts).
#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "tray/menu.hpp"

namespace torvane::tray {

struct ItemDescription {
  std::string id;
  std::string title;
  std::string tooltip;
  int icon_width = 0;
  int icon_height = 0;
  std::vector<std::uint8_t> icon_argb;  // network byte order
  std::string menu_path;                // object path of the dbusmenu
};

using IconEventHandler = std::function<void(const TrayIconEvent&)>;

class StatusNotifierItem {
 public:
  // Exports the item at /StatusNotifierItem on the connection; clicks on the
  // icon reach on_event on the thread whose main context is current here.
  static Result<std::unique_ptr<StatusNotifierItem>> export_on(GDBusConnection* bus, ItemDescription description,
                                                              IconEventHandler on_event);
  ~StatusNotifierItem();
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  // The bus name the item is registered under.
  const std::string& bus_name() const { return bus_name_; }

 private:
  StatusNotifierItem(GDBusConnection* bus, ItemDescription description, IconEventHandler on_event);
  static void on_method(GDBusConnection*, const char* sender, const char* path, const char* interface,
                        const char* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                        gpointer self);
  static GVariant* on_property(GDBusConnection*, const char* sender, const char* path, const char* interface,
                               const char* property, GError** error, gpointer self);
  static void on_name_acquired(GDBusConnection*, const char* name, gpointer self);
  static void on_watcher_appeared(GDBusConnection*, const char* name, const char* owner, gpointer self);
  GVariant* pixmaps() const;

  GDBusConnection* bus_;
  ItemDescription description_;
  IconEventHandler on_event_;
  std::string bus_name_;
  guint object_id_ = 0;
  guint own_id_ = 0;
  guint watch_id_ = 0;
};

}  // namespace torvane::tray
