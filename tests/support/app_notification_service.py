#!/usr/bin/python3
"""A stand-in for the desktop's own notifications (org.gtk.Notifications, as
GNOME Shell serves them for GIO's GNotification) on a test's private bus.

Usage: app_notification_service.py LOG MODE

Owns org.gtk.Notifications on the session bus of DBUS_SESSION_BUS_ADDRESS and
writes each AddNotification call to LOG as a JSON line (app_id, id, title,
body, default-action, default-action-target: a list of strings, or the
value's D-Bus signature when it is not one). By MODE:
  keep    keeps it (one a notification id: a newer one takes its place)
  refuse  answers AddNotification with an error
SIGUSR1 clicks the notification added last, as the desktop does: its
default action (without "app.") called by ActivateAction on the application's
well-known name at its path, the target as the one parameter, which the bus
starts by activation when nobody owns the name. The reply, or the error's
name, is written to LOG as {"clicked": ...}. Prints "ready" once the name is
owned.
"""
import json
import signal
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

INTERFACE = "org.gtk.Notifications"
LOG, MODE = sys.argv[1], sys.argv[2]


def write(entry):
    with open(LOG, "a", encoding="utf-8") as log:
        log.write(json.dumps(entry) + "\n")


class Service(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/gtk/Notifications")
        self.bus = bus
        self.shown = {}
        self.last = None

    @dbus.service.method(INTERFACE, in_signature="ssa{sv}", out_signature="")
    def AddNotification(self, app_id, number, fields):
        target = fields.get("default-action-target")
        if isinstance(target, dbus.Array) and target.signature == "s":
            target_seen = [str(t) for t in target]
        else:
            target_seen = None if target is None else "not as"
        write({"app_id": str(app_id), "id": str(number), "title": str(fields.get("title", "")),
               "body": str(fields.get("body", "")), "default-action": str(fields.get("default-action", "")),
               "default-action-target": target_seen})
        if MODE == "refuse":
            raise dbus.exceptions.DBusException("no notifications now", name="org.gtk.Notifications.Error.Refused")
        self.shown[(str(app_id), str(number))] = fields
        self.last = (str(app_id), fields)

    @dbus.service.method(INTERFACE, in_signature="ss", out_signature="")
    def RemoveNotification(self, app_id, number):
        self.shown.pop((str(app_id), str(number)), None)

    def click_last(self):
        if self.last is None:
            return True
        app_id, fields = self.last
        action = str(fields.get("default-action", "app.activate"))
        target = fields.get("default-action-target")
        path = "/" + app_id.replace(".", "/").replace("-", "_")
        parameter = dbus.Array([] if target is None else [target], signature="v")
        self.bus.call_async(app_id, path, "org.freedesktop.Application", "ActivateAction", "sava{sv}",
                            (action[len("app."):], parameter, dbus.Dictionary({}, signature="sv")),
                            lambda *reply: write({"clicked": "ok"}),
                            lambda error: write({"clicked": error.get_dbus_name()}), timeout=30)
        return True


dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
session = dbus.SessionBus()
name = dbus.service.BusName(INTERFACE, session)
service = Service(session)
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, service.click_last)
print("ready", flush=True)
GLib.MainLoop().run()
