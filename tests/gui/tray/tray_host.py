#!/usr/bin/python3
"""A panel that hosts tray icons, for tests: it owns org.kde.StatusNotifierWatcher on the session bus
(DBUS_SESSION_BUS_ADDRESS), records the items that register, and talks to them the way a panel does.

Commands arrive on stdin, one JSON object a line; each gets one JSON line on stdout, {"ok": value} or
{"error": text}. The first line out is {"ready": true} once the watcher name is owned.
  {"op": "wait_item", "timeout": seconds}     the first registered item: {"service", "path"}
  {"op": "properties"}                        every property of the item's org.kde.StatusNotifierItem
  {"op": "layout"}                            the item's dbusmenu layout: [{"id", "properties"}] in order
  {"op": "call", "method": m, "args": [...]}  a method of the item (Activate, ContextMenu, ...)
  {"op": "click", "id": n}                    a "clicked" event on the menu item with that id
"""
import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

WATCHER = 'org.kde.StatusNotifierWatcher'
ITEM = 'org.kde.StatusNotifierItem'
MENU = 'com.canonical.dbusmenu'


def plain(value):
    """D-Bus values as JSON values."""
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.Byte, dbus.Int16, dbus.Int32, dbus.Int64, dbus.UInt16, dbus.UInt32, dbus.UInt64)):
        return int(value)
    if isinstance(value, (dbus.String, dbus.ObjectPath, dbus.Signature)):
        return str(value)
    if isinstance(value, (dbus.Array, dbus.Struct, list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, (dbus.Dictionary, dict)):
        return {str(k): plain(v) for k, v in value.items()}
    return value


class Watcher(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, '/StatusNotifierWatcher')
        self.items = []

    @dbus.service.method(WATCHER, in_signature='s', out_signature='', sender_keyword='sender')
    def RegisterStatusNotifierItem(self, service, sender=None):
        # A service is a bus name (its item at the usual path) or an object path on the caller's connection.
        name, path = (sender, service) if service.startswith('/') else (service, '/StatusNotifierItem')
        self.items.append({'service': str(name), 'path': str(path)})
        self.StatusNotifierItemRegistered(name + path)

    @dbus.service.method(WATCHER, in_signature='s', out_signature='')
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature='s')
    def StatusNotifierItemRegistered(self, item):
        pass


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    watcher = Watcher(bus)
    bus_name = dbus.service.BusName(WATCHER, bus)  # kept alive for the life of the host
    loop = GLib.MainLoop()

    def answer(payload):
        sys.stdout.write(json.dumps(payload) + '\n')
        sys.stdout.flush()

    def item_object():
        if not watcher.items:
            raise RuntimeError('no item has registered')
        item = watcher.items[0]
        return bus.get_object(item['service'], item['path'])

    def menu_object():
        item = item_object()
        path = item.Get(ITEM, 'Menu', dbus_interface=dbus.PROPERTIES_IFACE)
        return bus.get_object(watcher.items[0]['service'], path)

    def wait_item(deadline):
        if watcher.items:
            answer({'ok': watcher.items[0]})
            return False
        if GLib.get_monotonic_time() > deadline:
            answer({'error': 'no item registered in time'})
            return False
        return True

    def run(command):
        op = command['op']
        if op == 'properties':
            return item_object().GetAll(ITEM, dbus_interface=dbus.PROPERTIES_IFACE)
        if op == 'layout':
            _, (_, _, children) = menu_object().GetLayout(0, -1, dbus.Array([], signature='s'),
                                                           dbus_interface=MENU)
            return [{'id': child[0], 'properties': child[1]} for child in children]
        if op == 'call':
            args = [dbus.Int32(a) if isinstance(a, int) else a for a in command.get('args', [])]
            getattr(item_object(), command['method'])(*args, dbus_interface=ITEM)
            return None
        if op == 'click':
            menu_object().Event(dbus.Int32(command['id']), 'clicked', dbus.String('', variant_level=1),
                                dbus.UInt32(0), dbus_interface=MENU)
            return None
        raise RuntimeError('unknown op ' + op)

    def on_input(source, condition):
        line = source.readline()
        if not line:
            loop.quit()
            return False
        command = json.loads(line)
        if command['op'] == 'wait_item':
            deadline = GLib.get_monotonic_time() + int(command.get('timeout', 20) * 1e6)
            if wait_item(deadline):
                GLib.timeout_add(50, wait_item, deadline)
            return True
        try:
            answer({'ok': plain(run(command))})
        except Exception as error:  # reported to the test, which decides
            answer({'error': str(error)})
        return True

    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_input)
    answer({'ready': True, 'name': str(bus_name.get_name())})
    loop.run()


if __name__ == '__main__':
    main()
