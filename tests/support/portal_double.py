#!/usr/bin/python3
"""A stand-in for xdg-desktop-portal on a private session bus.

Owns org.freedesktop.portal.Desktop and speaks the RemoteDesktop and GlobalShortcuts
interfaces the way the real portal does: each call returns a Request object whose Response
signal carries the answer, sessions are objects with Close, restore tokens are single-use.
What it was sent goes to the record file, one JSON object a line, so a test can read it.

Tests steer it through app.quillstack.PortalDouble on /app/quillstack/PortalDouble:
  SetAnswer(s)      "grant" (the default), "refuse" (the user said no), "silent" (no Response ever),
                    "hang" (the methods never return) or "reject" (they return an error)
  SetVersion(s, u)  the version property of "RemoteDesktop" or "GlobalShortcuts"
  Activate(s)       emits Activated, then Deactivated, for a bound shortcut id
  CloseSessions()   closes every session from the portal's side, as a revoked grant would
  Reset()           the start settings again, and an empty record file
"refuse" answers the calls that ask the user (RemoteDesktop.Start, BindShortcuts) with 1, as a
user's "Deny" does; "silent" leaves every request without a Response. "hang" and "reject" steer
the methods of RemoteDesktop and GlobalShortcuts themselves (not Properties, Register or Close):
a hung call is recorded and never answered, as from a portal stuck starting its backend; a
rejected one gets org.freedesktop.portal.Error.Failed instead of a request handle.
The same settings can be given at start: --answer, --remote-desktop-version, --shortcuts-version.
"""

import argparse
import json
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

BUS_NAME = "org.freedesktop.portal.Desktop"
DESKTOP_PATH = "/org/freedesktop/portal/desktop"
REMOTE_DESKTOP = "org.freedesktop.portal.RemoteDesktop"
SHORTCUTS = "org.freedesktop.portal.GlobalShortcuts"
REQUEST = "org.freedesktop.portal.Request"
SESSION = "org.freedesktop.portal.Session"
PROPERTIES = "org.freedesktop.DBus.Properties"
CONTROL = "app.quillstack.PortalDouble"
CONTROL_PATH = "/app/quillstack/PortalDouble"

ANSWERS = ("grant", "refuse", "silent", "hang", "reject")

KEYBOARD = 1
POINTER = 2


def plain(value):
    """D-Bus values as JSON values."""
    if isinstance(value, (dbus.Boolean,)):
        return bool(value)
    if isinstance(value, (dbus.Byte, dbus.Int16, dbus.Int32, dbus.Int64, dbus.UInt16, dbus.UInt32, dbus.UInt64)):
        return int(value)
    if isinstance(value, dbus.Double):
        return float(value)
    if isinstance(value, (dbus.String, dbus.ObjectPath, dbus.Signature)):
        return str(value)
    if isinstance(value, dict):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, (list, tuple)):
        return [plain(v) for v in value]
    return value


def sender_part(sender):
    return sender[1:].replace(".", "_")


class Record:
    def __init__(self, path):
        self.path = path

    def write(self, entry):
        if not self.path:
            return
        with open(self.path, "a", encoding="utf-8") as out:
            out.write(json.dumps(entry, sort_keys=True) + "\n")


class Request(dbus.service.Object):
    def __init__(self, bus, path, record):
        super().__init__(bus, path)
        self.path = path
        self.record = record
        self.closed = False

    @dbus.service.method(REQUEST, in_signature="", out_signature="")
    def Close(self):
        self.record.write({"interface": REQUEST, "method": "Close", "request": self.path})
        self.closed = True
        self.remove_from_connection()

    @dbus.service.signal(REQUEST, signature="ua{sv}")
    def Response(self, response, results):
        pass


class Session(dbus.service.Object):
    def __init__(self, portal, path, kind, owner):
        super().__init__(portal.bus, path)
        self.portal = portal
        self.path = path
        self.kind = kind
        self.owner = owner
        self.types = 0
        self.persist_mode = 0
        self.restore_token = ""
        self.started = False
        self.bound = None

    @dbus.service.method(SESSION, in_signature="", out_signature="")
    def Close(self):
        self.portal.record.write({"interface": SESSION, "method": "Close", "session": self.path})
        self.portal.forget(self)

    @dbus.service.signal(SESSION, signature="a{sv}")
    def Closed(self, details):
        pass


def trigger_description(trigger):
    """How a desktop would show the trigger it was offered: "SHIFT+LOGO+v" -> "Shift+Meta+V"."""
    names = {"SHIFT": "Shift", "CTRL": "Ctrl", "ALT": "Alt", "LOGO": "Meta"}
    parts = [p for p in str(trigger).split("+") if p]
    if not parts:
        return ""
    key = parts[-1].upper() if len(parts[-1]) == 1 else parts[-1]
    return "+".join([names.get(p, p) for p in parts[:-1]] + [key])


class ShortcutsPart(dbus.service.Object):
    """org.freedesktop.portal.GlobalShortcuts. Its CreateSession shares the name of RemoteDesktop's:
    dbus-python finds a method by name and interface along the class hierarchy, so each lives on
    its own class."""

    @dbus.service.method(SHORTCUTS, in_signature="a{sv}", out_signature="o", sender_keyword="sender",
                         async_callbacks=("reply", "error"))
    def CreateSession(self, options, sender=None, reply=None, error=None):
        if self.steered(SHORTCUTS, "CreateSession", reply, error):
            return
        self.log(SHORTCUTS, "CreateSession", options=options)
        session = self.new_session(sender, options, SHORTCUTS)
        reply(self.request(sender, options, SHORTCUTS, "CreateSession",
                           {"session_handle": dbus.ObjectPath(session.path)}))

    @dbus.service.method(SHORTCUTS, in_signature="oa(sa{sv})sa{sv}", out_signature="o", sender_keyword="sender",
                         async_callbacks=("reply", "error"))
    def BindShortcuts(self, handle, shortcuts, parent_window, options, sender=None, reply=None, error=None):
        if self.steered(SHORTCUTS, "BindShortcuts", reply, error):
            return
        self.log(SHORTCUTS, "BindShortcuts", session=handle, shortcuts=shortcuts, parent_window=parent_window,
                 options=options)
        session = self.session_of(handle, sender, SHORTCUTS)
        if session.bound is not None:
            raise dbus.exceptions.DBusException("Shortcuts already bound", name="org.freedesktop.portal.Error.Failed")

        def results():
            bound = []
            for shortcut_id, details in shortcuts:
                trigger = details.get("preferred_trigger", "")
                bound.append(dbus.Struct((dbus.String(shortcut_id), dbus.Dictionary({
                    "description": dbus.String(details.get("description", "")),
                    "trigger_description": dbus.String(trigger_description(trigger)),
                }, signature="sv"))))
            session.bound = [str(s[0]) for s in bound]
            return {"shortcuts": dbus.Array(bound, signature="(sa{sv})")}

        reply(self.request(sender, options, SHORTCUTS, "BindShortcuts", results, asks_user=True))

    @dbus.service.method(SHORTCUTS, in_signature="oa{sv}", out_signature="o", sender_keyword="sender",
                         async_callbacks=("reply", "error"))
    def ListShortcuts(self, handle, options, sender=None, reply=None, error=None):
        if self.steered(SHORTCUTS, "ListShortcuts", reply, error):
            return
        self.log(SHORTCUTS, "ListShortcuts", session=handle)
        session = self.session_of(handle, sender, SHORTCUTS)
        listed = [dbus.Struct((dbus.String(s), dbus.Dictionary({}, signature="sv"))) for s in session.bound or []]
        reply(self.request(sender, options, SHORTCUTS, "ListShortcuts",
                           {"shortcuts": dbus.Array(listed, signature="(sa{sv})")}))

    @dbus.service.signal(SHORTCUTS, signature="osta{sv}")
    def Activated(self, session_handle, shortcut_id, timestamp, options):
        pass

    @dbus.service.signal(SHORTCUTS, signature="osta{sv}")
    def Deactivated(self, session_handle, shortcut_id, timestamp, options):
        pass


class RegistryPart(ShortcutsPart):
    """org.freedesktop.host.portal.Registry: a program outside a sandbox names its desktop entry."""

    @dbus.service.method("org.freedesktop.host.portal.Registry", in_signature="sa{sv}", out_signature="",
                         sender_keyword="sender")
    def Register(self, app_id, options, sender=None):
        self.log("org.freedesktop.host.portal.Registry", "Register", app_id=app_id)


class Portal(RegistryPart):
    def __init__(self, bus, options):
        super().__init__(bus, DESKTOP_PATH)
        self.bus = bus
        self.options = options
        self.record = Record(options.record)
        self.answer = options.answer
        self.versions = {REMOTE_DESKTOP: options.remote_desktop_version, SHORTCUTS: options.shortcuts_version}
        self.sessions = {}
        self.valid_tokens = set()
        self.next_token = 1
        self.requests = []
        self.hung = []

    # Requests, answered the way the portal does, or refused, or never.

    def request(self, sender, options, interface, method, results, asks_user=False):
        token = str(options.get("handle_token", "t%d" % len(self.requests)))
        path = "%s/request/%s/%s" % (DESKTOP_PATH, sender_part(sender), token)
        request = Request(self.bus, path, self.record)
        self.requests.append(request)
        answer = self.answer
        if answer == "silent":
            return dbus.ObjectPath(path)

        def respond():
            if request.closed:
                return False
            if answer == "refuse" and asks_user:
                request.Response(dbus.UInt32(1), dbus.Dictionary({}, signature="sv"))
            else:
                produced = results() if callable(results) else results
                code = produced.pop("__response", 0) if isinstance(produced, dict) else 0
                request.Response(dbus.UInt32(code), dbus.Dictionary(produced, signature="sv"))
            self.record.write({"interface": interface, "method": method, "event": "Response", "answer": answer})
            return False

        # The real portal answers after the method returns, so the caller has its handle first.
        GLib.idle_add(respond)
        return dbus.ObjectPath(path)

    def session_of(self, handle, sender, kind):
        session = self.sessions.get(str(handle))
        if session is None or session.owner != sender or session.kind != kind:
            raise dbus.exceptions.DBusException("No such session", name="org.freedesktop.portal.Error.NotFound")
        return session

    def new_session(self, sender, options, kind):
        token = str(options.get("session_handle_token", "s%d" % len(self.sessions)))
        path = "%s/session/%s/%s" % (DESKTOP_PATH, sender_part(sender), token)
        if path in self.sessions:
            raise dbus.exceptions.DBusException("Session exists", name="org.freedesktop.portal.Error.Failed")
        session = Session(self, path, kind, sender)
        self.sessions[path] = session
        return session

    def steered(self, interface, method, reply, error):
        """Answers a call the "hang" or "reject" way; False when it is to be answered as usual."""
        if self.answer not in ("hang", "reject"):
            return False
        self.record.write({"interface": interface, "method": method, "steered": self.answer})
        if self.answer == "hang":
            # Kept, so the call stays pending on the bus rather than being dropped.
            self.hung.append((reply, error))
        else:
            error(dbus.exceptions.DBusException("The portal failed the call", name="org.freedesktop.portal.Error.Failed"))
        return True

    def forget(self, session):
        self.sessions.pop(session.path, None)
        try:
            session.remove_from_connection()
        except LookupError:
            pass

    def log(self, interface, method, **arguments):
        entry = {"interface": interface, "method": method}
        entry.update({k: plain(v) for k, v in arguments.items()})
        self.record.write(entry)

    # org.freedesktop.portal.RemoteDesktop

    @dbus.service.method(REMOTE_DESKTOP, in_signature="a{sv}", out_signature="o", sender_keyword="sender",
                         async_callbacks=("reply", "error"))
    def CreateSession(self, options, sender=None, reply=None, error=None):
        if self.steered(REMOTE_DESKTOP, "CreateSession", reply, error):
            return
        self.log(REMOTE_DESKTOP, "CreateSession", options=options)
        session = self.new_session(sender, options, REMOTE_DESKTOP)
        # RemoteDesktop names the session with a string, GlobalShortcuts with an object path.
        reply(self.request(sender, options, REMOTE_DESKTOP, "CreateSession",
                           {"session_handle": dbus.String(session.path)}))

    @dbus.service.method(REMOTE_DESKTOP, in_signature="oa{sv}", out_signature="o", sender_keyword="sender",
                         async_callbacks=("reply", "error"))
    def SelectDevices(self, handle, options, sender=None, reply=None, error=None):
        if self.steered(REMOTE_DESKTOP, "SelectDevices", reply, error):
            return
        self.log(REMOTE_DESKTOP, "SelectDevices", session=handle, options=options)
        session = self.session_of(handle, sender, REMOTE_DESKTOP)
        persist = int(options.get("persist_mode", 0))
        token = str(options.get("restore_token", ""))
        if self.versions[REMOTE_DESKTOP] < 2 and (persist != 0 or token):
            # What xdg-desktop-portal 1.16 says to either option.
            raise dbus.exceptions.DBusException("Remote desktop sessions cannot persist",
                                                name="org.freedesktop.portal.Error.InvalidArgument")
        session.types = int(options.get("types", KEYBOARD | POINTER))
        session.persist_mode = persist
        session.restore_token = token
        reply(self.request(sender, options, REMOTE_DESKTOP, "SelectDevices", {}))

    @dbus.service.method(REMOTE_DESKTOP, in_signature="osa{sv}", out_signature="o", sender_keyword="sender",
                         async_callbacks=("reply", "error"))
    def Start(self, handle, parent_window, options, sender=None, reply=None, error=None):
        if self.steered(REMOTE_DESKTOP, "Start", reply, error):
            return
        session = self.session_of(handle, sender, REMOTE_DESKTOP)
        restored = bool(session.restore_token) and session.restore_token in self.valid_tokens
        self.log(REMOTE_DESKTOP, "Start", session=handle, parent_window=parent_window, options=options,
                 restored=restored)
        # A token is good for one start, whatever it brings.
        self.valid_tokens.discard(session.restore_token)

        def results():
            session.started = True
            produced = {"devices": dbus.UInt32(session.types & (KEYBOARD | POINTER))}
            if self.versions[REMOTE_DESKTOP] >= 2 and session.persist_mode != 0:
                fresh = "token-%d" % self.next_token
                self.next_token += 1
                self.valid_tokens.add(fresh)
                produced["restore_token"] = dbus.String(fresh)
                produced["persist_mode"] = dbus.UInt32(session.persist_mode)
            return produced

        reply(self.request(sender, options, REMOTE_DESKTOP, "Start", results, asks_user=True))

    @dbus.service.method(REMOTE_DESKTOP, in_signature="oa{sv}iu", out_signature="", sender_keyword="sender",
                         async_callbacks=("reply", "error"))
    def NotifyKeyboardKeysym(self, handle, options, keysym, state, sender=None, reply=None, error=None):
        if self.steered(REMOTE_DESKTOP, "NotifyKeyboardKeysym", reply, error):
            return
        session = self.session_of(handle, sender, REMOTE_DESKTOP)
        if not session.started or not session.types & KEYBOARD:
            raise dbus.exceptions.DBusException("Session is not allowed to call NotifyKeyboard methods",
                                                name="org.freedesktop.portal.Error.NotAllowed")
        self.log(REMOTE_DESKTOP, "NotifyKeyboardKeysym", session=handle, keysym=keysym, state=state)
        reply()

    @dbus.service.method(REMOTE_DESKTOP, in_signature="oa{sv}iu", out_signature="", sender_keyword="sender",
                         async_callbacks=("reply", "error"))
    def NotifyKeyboardKeycode(self, handle, options, keycode, state, sender=None, reply=None, error=None):
        if self.steered(REMOTE_DESKTOP, "NotifyKeyboardKeycode", reply, error):
            return
        session = self.session_of(handle, sender, REMOTE_DESKTOP)
        if not session.started or not session.types & KEYBOARD:
            raise dbus.exceptions.DBusException("Session is not allowed to call NotifyKeyboard methods",
                                                name="org.freedesktop.portal.Error.NotAllowed")
        self.log(REMOTE_DESKTOP, "NotifyKeyboardKeycode", session=handle, keycode=keycode, state=state)
        reply()

    # org.freedesktop.DBus.Properties

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        if interface == REMOTE_DESKTOP:
            return {"version": dbus.UInt32(self.versions[REMOTE_DESKTOP]),
                    "AvailableDeviceTypes": dbus.UInt32(KEYBOARD | POINTER)}
        if interface == SHORTCUTS:
            return {"version": dbus.UInt32(self.versions[SHORTCUTS])}
        raise dbus.exceptions.DBusException("No such interface", name="org.freedesktop.DBus.Error.UnknownInterface")


class Control(dbus.service.Object):
    def __init__(self, bus, portal):
        super().__init__(bus, CONTROL_PATH)
        self.portal = portal

    @dbus.service.method(CONTROL, in_signature="s", out_signature="")
    def SetAnswer(self, answer):
        if answer not in ANSWERS:
            raise dbus.exceptions.DBusException(", ".join(ANSWERS), name="org.freedesktop.DBus.Error.InvalidArgs")
        self.portal.answer = str(answer)

    @dbus.service.method(CONTROL, in_signature="su", out_signature="")
    def SetVersion(self, interface, version):
        name = {"RemoteDesktop": REMOTE_DESKTOP, "GlobalShortcuts": SHORTCUTS}.get(str(interface))
        if name is None:
            raise dbus.exceptions.DBusException("RemoteDesktop or GlobalShortcuts",
                                                name="org.freedesktop.DBus.Error.InvalidArgs")
        self.portal.versions[name] = int(version)

    @dbus.service.method(CONTROL, in_signature="s", out_signature="")
    def Activate(self, shortcut_id):
        for session in list(self.portal.sessions.values()):
            if session.kind == SHORTCUTS and session.bound and str(shortcut_id) in session.bound:
                stamp = dbus.UInt64(int(time.monotonic() * 1000))
                self.portal.Activated(dbus.ObjectPath(session.path), shortcut_id, stamp,
                                       dbus.Dictionary({}, signature="sv"))
                self.portal.Deactivated(dbus.ObjectPath(session.path), shortcut_id, stamp,
                                         dbus.Dictionary({}, signature="sv"))
                self.portal.record.write({"interface": SHORTCUTS, "event": "Activated", "id": str(shortcut_id)})
                return
        raise dbus.exceptions.DBusException("No session binds " + str(shortcut_id),
                                            name="org.freedesktop.portal.Error.NotFound")

    @dbus.service.method(CONTROL, in_signature="", out_signature="")
    def Reset(self):
        """Back to the start options' answers, with an empty record (sessions and tokens stay)."""
        self.portal.answer = self.portal.options.answer
        self.portal.versions = {REMOTE_DESKTOP: self.portal.options.remote_desktop_version,
                                SHORTCUTS: self.portal.options.shortcuts_version}
        if self.portal.record.path:
            open(self.portal.record.path, "w", encoding="utf-8").close()

    @dbus.service.method(CONTROL, in_signature="", out_signature="")
    def CloseSessions(self):
        for session in list(self.portal.sessions.values()):
            session.Closed(dbus.Dictionary({}, signature="sv"))
            self.portal.forget(session)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--record", default="", help="file that gets one JSON line per call")
    parser.add_argument("--answer", default="grant", choices=ANSWERS)
    parser.add_argument("--remote-desktop-version", type=int, default=2)
    parser.add_argument("--shortcuts-version", type=int, default=1)
    parser.add_argument("--ready", default="", help="file written once the name is owned")
    options = parser.parse_args()

    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    portal = Portal(bus, options)
    Control(bus, portal)
    bus.request_name(BUS_NAME, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
    if options.ready:
        with open(options.ready, "w", encoding="utf-8") as out:
            out.write("ready\n")
    GLib.MainLoop().run()


if __name__ == "__main__":
    sys.exit(main())
