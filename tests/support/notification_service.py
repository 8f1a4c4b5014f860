#!/usr/bin/python3
"""A stand-in for the desktop's notification service on a test's private bus.

Usage: notification_service.py LOG MODE

Owns org.freedesktop.Notifications on the session bus of
DBUS_SESSION_BUS_ADDRESS and writes each Notify call to LOG as a JSON line
(id, replaces_id, app_name, summary, body, actions, hints' keys). A Notify
whose replaces_id is one still shown keeps that id. Then, by MODE:
  close   closes it a moment later (NotificationClosed, reason 1: expired)
  click   invokes its default action a moment later, then closes it (reason 2)
  keep    leaves it shown
  silent  never answers Notify at all (a service that hangs)
  mute    never answers GetCapabilities nor Notify (one that hangs from the start)
  refuse  answers Notify with an error
  markup  as close, and says it reads markup in the body
In every mode SIGUSR1 clicks the notification shown last (its default action,
then its close). Prints "ready" once the name is owned.
"""
import json
import signal
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

INTERFACE = "org.freedesktop.Notifications"
LOG, MODE = sys.argv[1], sys.argv[2]


class Service(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.next_id = 1
        self.shown = set()
        self.last = 0

    @dbus.service.method(INTERFACE, in_signature="susssasa{sv}i", out_signature="u",
                         async_callbacks=("reply", "error"))
    def Notify(self, app_name, replaces_id, icon, summary, body, actions, hints, timeout, reply, error):
        if replaces_id in self.shown:
            number = int(replaces_id)
        else:
            number = self.next_id
            self.next_id += 1
        with open(LOG, "a", encoding="utf-8") as log:
            log.write(json.dumps({"id": number, "replaces_id": int(replaces_id), "app_name": str(app_name),
                                  "summary": str(summary),
                                  "body": str(body), "actions": [str(a) for a in actions],
                                  "hints": sorted(str(k) for k in hints.keys())}) + "\n")
        if MODE in ("silent", "mute"):
            return  # no reply: the caller's time-out is all that ends its wait
        if MODE == "refuse":
            error(dbus.exceptions.DBusException("no notifications now",
                                                name="org.freedesktop.Notifications.Error.Refused"))
            return
        self.shown.add(number)
        self.last = number
        reply(dbus.UInt32(number))
        if MODE in ("close", "click", "markup"):
            GLib.timeout_add(200, self.after, number)

    def after(self, number):
        if MODE == "click":
            self.ActionInvoked(dbus.UInt32(number), "default")
        self.shown.discard(number)
        self.NotificationClosed(dbus.UInt32(number), dbus.UInt32(2 if MODE == "click" else 1))
        return False

    def click_last(self):
        if self.last in self.shown:
            self.ActionInvoked(dbus.UInt32(self.last), "default")
            self.shown.discard(self.last)
            self.NotificationClosed(dbus.UInt32(self.last), dbus.UInt32(2))
        return True

    @dbus.service.method(INTERFACE, in_signature="", out_signature="as", async_callbacks=("reply", "error"))
    def GetCapabilities(self, reply, error):
        if MODE == "mute":
            return
        reply(["actions", "body"] + (["body-markup"] if MODE == "markup" else []))

    @dbus.service.method(INTERFACE, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("stand-in", "ziventa tests", "1.0", "1.2")

    @dbus.service.method(INTERFACE, in_signature="u", out_signature="")
    def CloseNotification(self, number):
        self.shown.discard(number)
        self.NotificationClosed(number, dbus.UInt32(3))

    @dbus.service.signal(INTERFACE, signature="us")
    def ActionInvoked(self, number, action):
        pass

    @dbus.service.signal(INTERFACE, signature="uu")
    def NotificationClosed(self, number, reason):
        pass


dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
session = dbus.SessionBus()
name = dbus.service.BusName(INTERFACE, session)
service = Service(session)
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, service.click_last)
print("ready", flush=True)
GLib.MainLoop().run()
