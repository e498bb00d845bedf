#!/usr/bin/python3
"""Prints, as one JSON line, the Notify calls that python3-dbusmock's notification_daemon template has recorded on
the session bus (DBUS_SESSION_BUS_ADDRESS): [{"app_name", "replaces_id", "app_icon", "summary", "body", "actions",
"hints", "expire_timeout"}], oldest first. Exits with 2 while no notification server is on the bus."""
import json
import sys

import dbus

FIELDS = ['app_name', 'replaces_id', 'app_icon', 'summary', 'body', 'actions', 'hints', 'expire_timeout']


def plain(value):
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.Array, dbus.Struct, list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, (dbus.Dictionary, dict)):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, int):
        return int(value)
    if isinstance(value, str):
        return str(value)
    return value


bus = dbus.SessionBus()
if not bus.name_has_owner('org.freedesktop.Notifications'):
    sys.exit(2)
mock = bus.get_object('org.freedesktop.Notifications', '/org/freedesktop/Notifications')
calls = mock.GetMethodCalls('Notify', dbus_interface='org.freedesktop.DBus.Mock')
print(json.dumps([dict(zip(FIELDS, plain(args))) for _, args in calls]))
