/*
 * Brings the tray icon onto the bus in a chain of steps: export_on registers the object and asks
 * for a bus name, on_name_acquired starts watching for the panel's watcher, and
 * on_watcher_appeared sends the registration call. After that the panel reads the icon through
 * on_property and reports clicks through on_method, which passes them to the event handler. The
 * steps after export_on run as GLib callbacks, so they need a running main loop. These callbacks
 * get the raw item pointer, so the item must stay at its address until its destructor has
 * withdrawn them.
 */
#include "tray/status_notifier_item.hpp"

#include <unistd.h>

#include <cstring>

#include "base/log.hpp"

namespace torvane::tray {

namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

// GDBus checks incoming calls and property reads against this description before it runs the
// callbacks, so a method or property handled below is reachable only if it is also listed here,
// with the same types.
constexpr const char* kItemXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate">
      <arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/>
    </method>
    <method name="Scroll">
      <arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/>
    </method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// With no children GLib cannot infer the element type, so it is given explicitly. The result is a
// floating reference for the enclosing value or GDBus to take over.
GVariant* no_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

}  // namespace

// Takes its own reference on the connection, so the caller may release its one after the export.
// The bus name is made from the process id: process 4321 gets org.kde.StatusNotifierItem-4321-1,
// and a second item in the same process would ask for that same name.
StatusNotifierItem::StatusNotifierItem(GDBusConnection* bus, ItemDescription description,
                                       IconEventHandler on_event)
    : bus_(G_DBUS_CONNECTION(g_object_ref(bus))),
      description_(std::move(description)),
      on_event_(std::move(on_event)),
      bus_name_("org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1") {}

// Undoes the set-up in reverse order. An id of 0 marks a step that was not reached, as after a
// failed export, and is skipped. The connection goes last because unregistering the object still
// uses it.
StatusNotifierItem::~StatusNotifierItem() {
  if (watch_id_) g_bus_unwatch_name(watch_id_);
  if (own_id_) g_bus_unown_name(own_id_);
  if (object_id_) g_dbus_connection_unregister_object(bus_, object_id_);
  g_object_unref(bus_);
}

Result<std::unique_ptr<StatusNotifierItem>> StatusNotifierItem::export_on(GDBusConnection* bus,
                                                                          ItemDescription description,
                                                                          IconEventHandler on_event) {
  // Owned from the start, so an early error return destroys the item and with it whatever was
  // already set up.
  std::unique_ptr<StatusNotifierItem> item(
      new StatusNotifierItem(bus, std::move(description), std::move(on_event)));
  GError* error = nullptr;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kItemXml, &error);
  if (!node) {
    std::string text = error->message;
    g_error_free(error);
    return err(text);
  }
  // The null entry is the property setter, which is not needed as the XML declares read access
  // only.
  static const GDBusInterfaceVTable vtable = {&StatusNotifierItem::on_method, &StatusNotifierItem::on_property,
                                              nullptr, {}};
  item->object_id_ = g_dbus_connection_register_object(bus, kItemPath, node->interfaces[0], &vtable, item.get(),
                                                       nullptr, &error);
  // A successful registration holds its own reference on the interface description, so the node
  // can be released in either case.
  g_dbus_node_info_unref(node);
  if (!item->object_id_) {
    std::string text = error->message;
    g_error_free(error);
    return err(text);
  }
  // The watcher is looked for once the item's name is ours, so that it can
  // always resolve the name it is given.
  item->own_id_ = g_bus_own_name_on_connection(bus, item->bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                                               &StatusNotifierItem::on_name_acquired, nullptr, item.get(),
                                               nullptr);
  return item;
}

void StatusNotifierItem::on_name_acquired(GDBusConnection* bus, const char*, gpointer self) {
  auto* item = static_cast<StatusNotifierItem*>(self);
  // A bus name can be lost and acquired again. The first watch is still running then, and a second
  // would overwrite the id the destructor needs to end it.
  if (item->watch_id_) return;
  item->watch_id_ = g_bus_watch_name_on_connection(bus, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                   &StatusNotifierItem::on_watcher_appeared, nullptr, item,
                                                   nullptr);
}

void StatusNotifierItem::on_watcher_appeared(GDBusConnection* bus, const char*, const char*, gpointer self) {
  auto* item = static_cast<StatusNotifierItem*>(self);
  // The completion callback works from the connection alone and is given no item pointer: the
  // destructor does not cancel the call, so the reply may arrive after the item is gone.
  g_dbus_connection_call(
      bus, kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
      g_variant_new("(s)", item->bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (reply) {
          g_variant_unref(reply);
          return;
        }
        // The icon stays exported; a watcher that appears later gets it.
        log::warn(log::kLib, std::string("The tray icon could not be registered: ") + error->message);
        g_error_free(error);
      },
      nullptr);
}

// Wraps the icon as an array of one (width, height, bytes) entry. The pixel bytes are copied into
// the variant, and each container takes over the floating reference of what is put into it, so
// nothing is released here. A 32 by 32 icon carries 32 * 32 * 4 = 4096 bytes.
GVariant* StatusNotifierItem::pixmaps() const {
  const auto& d = description_;
  GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, d.icon_argb.data(), d.icon_argb.size(), 1);
  GVariant* pixmap = g_variant_new("(ii@ay)", d.icon_width, d.icon_height, bytes);
  return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), &pixmap, 1);
}

// Answers the panel's property reads by comparing names in turn. GDBus takes over the returned
// floating value; a null return must come with the error set, as at the end.
GVariant* StatusNotifierItem::on_property(GDBusConnection*, const char*, const char*, const char*,
                                          const char* property, GError** error, gpointer self) {
  auto* item = static_cast<StatusNotifierItem*>(self);
  const auto& d = item->description_;
  auto is = [&](const char* name) { return std::strcmp(property, name) == 0; };
  if (is("Category")) return g_variant_new_string("ApplicationStatus");
  if (is("Id")) return g_variant_new_string(d.id.c_str());
  if (is("Title")) return g_variant_new_string(d.title.c_str());
  if (is("Status")) return g_variant_new_string("Active");
  if (is("WindowId")) return g_variant_new_int32(0);
  if (is("IconThemePath") || is("IconName") || is("OverlayIconName") || is("AttentionIconName") ||
      is("AttentionMovieName"))
    return g_variant_new_string("");
  if (is("IconPixmap")) return item->pixmaps();
  if (is("OverlayIconPixmap") || is("AttentionIconPixmap")) return no_pixmaps();
  // The @ in the format takes a ready-made variant for the pixmap array. The tooltip goes into the
  // third field, the title.
  if (is("ToolTip")) return g_variant_new("(s@a(iiay)ss)", "", no_pixmaps(), d.tooltip.c_str(), "");
  // False tells the panel that a left click should arrive as Activate instead of opening the menu.
  if (is("ItemIsMenu")) return g_variant_new_boolean(FALSE);
  if (is("Menu")) return g_variant_new_object_path(d.menu_path.c_str());
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No such property: %s", property);
  return nullptr;
}

void StatusNotifierItem::on_method(GDBusConnection*, const char*, const char*, const char*, const char* method,
                                   GVariant*, GDBusMethodInvocation* invocation, gpointer self) {
  auto* item = static_cast<StatusNotifierItem*>(self);
  // The protocol's clicks: Activate is the primary (left) click, ContextMenu
  // the right click (the panel opens the exported menu itself) and
  // SecondaryActivate the middle click. Scrolling is no click at all.
  TrayIconEvent event;
  // The event keeps its default kind and state, a click already released, so Activate yields just
  // the combination that handle_tray_icon_event acts on.
  bool click = true;
  if (std::strcmp(method, "Activate") == 0)
    event.button = MouseButton::Left;
  else if (std::strcmp(method, "ContextMenu") == 0)
    event.button = MouseButton::Right;
  else if (std::strcmp(method, "SecondaryActivate") == 0)
    event.button = MouseButton::Middle;
  else
    click = false;
  // An invocation needs exactly one reply, so this is sent for Scroll as well. It is empty because
  // no method declares an out argument, and it goes before the handler so that the panel need not
  // wait for it.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  if (click && item->on_event_) item->on_event_(event);
}

}  // namespace torvane::tray
