#!/usr/bin/env python3
"""An automation client in Python (dbus-python on a GLib main loop).

Usage: automation_client.py BUS_ADDRESS PORTS

Activates qvupdate by its name on the bus, searches PORTS, updates every unit found while
following the UpgradeProgress signals, then shuts the server down. Prints one line for each
thing it met; a D-Bus error ends it with its traceback and a non-zero exit code.
"""
import sys

import dbus
import dbus.mainloop.glib
from gi.repository import GLib

SERVICE = "com.veltrane.QVUpdate"
PATH = "/QVUpdate"
INTERFACE = "com.veltrane.QVUpdate1"
# A search or an update may take long on a loaded machine; the calls wait as long as needed.
LONG_CALL_S = 600


def main():
    address, ports = sys.argv[1], sys.argv[2]
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(address)
    # No introspection: the first call itself starts the server.
    server = dbus.Interface(bus.get_object(SERVICE, PATH, introspect=False), INTERFACE)
    server.A_SearchForConnectedDevices(ports, "", timeout=LONG_CALL_S)
    daemon = dbus.Interface(bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus"),
                            "org.freedesktop.DBus")
    print("pid", int(daemon.GetConnectionUnixProcessID(SERVICE)))
    print("devices", int(server.prop_NumDevices()))

    progress = []
    server.connect_to_signal(
        "UpgradeProgress",
        lambda index, title, operation, percent: progress.append((int(index), float(percent))))
    loop = GLib.MainLoop()
    outcome = {}

    def replied(updated, canceled):
        outcome["reply"] = (int(updated), bool(canceled))
        loop.quit()

    def failed(error):
        outcome["error"] = error
        loop.quit()

    server.A_UpdateDevices("", reply_handler=replied, error_handler=failed, timeout=LONG_CALL_S)
    loop.run()
    if "error" in outcome:
        raise outcome["error"]
    # The signals were sent before the reply, so every one has been received by now.
    for index, percent in progress:
        print("progress", index, percent)
    print("updated", *outcome["reply"])
    server.ShutDown()


if __name__ == "__main__":
    main()
