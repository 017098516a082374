#!/usr/bin/env python3
"""Runs a command in a fresh Xvfb server while a person's actions are played on its windows.

    xvfb_session.py [--wayland] [ACTION...] -- COMMAND [ARG...]

The command gets the display in QUORVEX_TEST_DISPLAY (RunPage.cmake hands it to the host as
DISPLAY) and a private D-Bus session bus, over which GTK offers its widgets to assistive
technologies (AT-SPI). The actions find widgets there by role and name, wherever the layout,
language and fonts put them, and press keys and buttons with real X input (xdotool). They run
in order, beside the command:

    window=TITLE      wait (30 s at most) for a shown window titled exactly TITLE that is ready
                      for input; it becomes the current window and gets the keyboard focus
    gone              wait until the current window is no longer shown
    key=KEY[ KEY...]  press keys (xdotool names: Return, Escape, Tab, Down, ctrl+a, ...)
    type=TEXT         type text
    press=LABEL       click the button labelled LABEL in the current window
    row=TEXT          click the table cell showing TEXT (a row of the chooser)
    doublerow=TEXT    double-click it
    ctrlrow=TEXT      click it with Control held (adds a row to a selection)
    expect=TEXT       wait until the current window shows TEXT (a label or a cell, exactly)
    close             the window's close box (WM_DELETE_WINDOW, as a window manager sends it;
                      again while the window stays)
    stays=MS          the current window is still shown MS milliseconds later
    shot=FILE         save a PNG of the current window
    touch=FILE        create FILE (lets a server the test started go on)

With --wayland the display is a headless Weston compositor instead (GDK_BACKEND=wayland, the
socket in QUORVEX_TEST_WAYLAND_DISPLAY, no X display at all). It has no input devices and no
client can send it keys or clicks, so there the actions work through AT-SPI alone: window,
gone, expect, row (selects the row), press (the button's own click action) and stays.

Exit status: the command's; 1 when an action failed (the command is then stopped); 77 when
Xvfb (Weston), or the session bus cannot start (the test is skipped).
"""
import fcntl
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

SKIP = 77
WAIT_SECONDS = 30


def start_xvfb():
    if not shutil.which("Xvfb") or not shutil.which("xdotool"):
        return None, None
    # Servers started at the same moment could pick the same display number.
    lock = open(os.path.join(os.environ.get("TMPDIR", "/tmp"), "quorvex-xvfb.lock"), "w")
    fcntl.flock(lock, fcntl.LOCK_EX)
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    with os.fdopen(read_end, "rb") as pipe:
        while not number.endswith(b"\n"):
            chunk = pipe.read(1)
            if not chunk:
                break
            number += chunk
    lock.close()
    display = ":" + number.strip().decode()
    # Ready only when a client gets through.
    deadline = time.monotonic() + WAIT_SECONDS
    while number.strip().isdigit() and time.monotonic() < deadline:
        probe = subprocess.run(["xdotool", "getdisplaygeometry"], capture_output=True,
                               env=dict(os.environ, DISPLAY=display))
        if probe.returncode == 0:
            return server, display
        time.sleep(0.2)
    server.kill()
    server.wait()
    return None, None


def start_weston():
    """A headless Weston with its socket in the session's runtime folder: (process, socket)."""
    if not shutil.which("weston"):
        return None, None
    runtime = os.environ["XDG_RUNTIME_DIR"]
    socket = "wayland-quorvex"
    server = subprocess.Popen(
        ["weston", "--backend=headless-backend.so", "--socket=" + socket, "--idle-time=0"],
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL, start_new_session=True)
    deadline = time.monotonic() + WAIT_SECONDS
    while time.monotonic() < deadline and server.poll() is None:
        if os.path.exists(os.path.join(runtime, socket)):
            return server, socket
        time.sleep(0.1)
    stop_group(server)
    return None, None


def start_session_bus():
    """A private session bus; the accessibility bus starts on it when GTK asks for it."""
    if not shutil.which("dbus-daemon"):
        return None, None
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                            "--print-address=1"], stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, text=True, start_new_session=True)
    address = bus.stdout.readline().strip()
    if not address:
        bus.kill()
        bus.wait()
        return None, None
    return bus, address


def stop_group(process):
    """Stops a process started in a group of its own and whatever it started: the host a cmake
    script waits for, the accessibility bus of the session bus, Weston's shell."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(process.pid, sig)
        except ProcessLookupError:
            break
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            pass
    process.wait()


def accessibility_bus():
    """True when the session's accessibility bus answers."""
    from gi.repository import Gio, GLib

    try:
        session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        reply = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                  None, GLib.VariantType.new("(s)"), Gio.DBusCallFlags.NONE,
                                  5000, None)
        connection = Gio.DBusConnection.new_for_address_sync(
            reply.unpack()[0], Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
            Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        connection.close_sync(None)
        return True
    except GLib.Error:
        return False


class Driver:
    def __init__(self, display, actions, wayland=False):
        self.env = dict(os.environ, DISPLAY=display or "")
        self.wayland = wayland
        self.actions = actions
        self.window = None  # X window id
        self.title = None
        self.error = None
        self.stop = threading.Event()
        self.atspi = None

    def xdotool(self, *args, check=True):
        result = subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True)
        if check and result.returncode != 0:
            raise RuntimeError("xdotool %s: %s" % (" ".join(args), result.stderr.strip()))
        return result.stdout

    def shown(self, title):
        pattern = "^" + re.escape(title) + "$"
        out = self.xdotool("search", "--onlyvisible", "--name", pattern, check=False)
        return out.split()

    def shown_windows(self):
        return self.xdotool("search", "--onlyvisible", "--name", ".*", check=False).split()

    def wait(self, condition, what, seconds=WAIT_SECONDS):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and not self.stop.is_set():
            found = condition()
            if found:
                return found
            time.sleep(0.1)
        raise RuntimeError("timed out waiting for " + what)

    # AT-SPI: the widgets of the current window.

    def accessible_window(self):
        """The accessible of the shown window titled self.title, or None."""
        Atspi = self.atspi
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is None:
                continue
            app.clear_cache()
            for j in range(app.get_child_count()):
                window = app.get_child_at_index(j)
                if window is not None and window.get_name() == self.title and \
                        window.get_state_set().contains(Atspi.StateType.SHOWING):
                    return window
        return None

    def find(self, roles, name):
        """The first shown widget of one of `roles` named `name` in the current window."""
        Atspi = self.atspi

        def search(node, depth):
            if node is None or depth > 40:
                return None
            states = node.get_state_set()
            if not states.contains(Atspi.StateType.SHOWING):
                return None
            if node.get_role_name() in roles and node.get_name() == name:
                return node
            for i in range(node.get_child_count()):
                found = search(node.get_child_at_index(i), depth + 1)
                if found:
                    return found
            return None

        window = self.accessible_window()
        return search(window, 0) if window else None

    def ready(self):
        """The current window is drawn and has the keyboard focus: keys and clicks reach it."""
        window = self.accessible_window()
        return window is not None and window.get_state_set().contains(
            self.atspi.StateType.ACTIVE)

    def focus(self):
        if not self.ready():
            self.xdotool("windowfocus", "--sync", self.window, check=False)
            self.wait(self.ready, "the window " + self.title + " to take the keyboard focus", 10)

    def widget(self, roles, name):
        widget = self.wait(lambda: self.find(roles, name), "%s %s" % (roles[0], name))
        self.wait(lambda: widget.get_state_set().contains(self.atspi.StateType.SENSITIVE),
                  name + " to accept input", 10)
        return widget

    def press_by_action(self, name):
        button = self.widget(("push button",), name)
        if not button.do_action(0):
            raise RuntimeError("the button " + name + " did not take its click")

    def select_row(self, text):
        """Selects the row of the cell showing text, as the keyboard's arrows do."""
        cell = self.widget(("table cell",), text)
        table = cell.get_parent()
        row = table.get_row_at_index(cell.get_index_in_parent())
        if row < 0 or not table.add_row_selection(row):
            raise RuntimeError("the row " + text + " could not be selected")

    def click_widget(self, roles, name, *click):
        widget = self.widget(roles, name)
        box = widget.get_extents(self.atspi.CoordType.SCREEN)
        self.focus()
        self.xdotool("mousemove", "--sync", str(box.x + box.width // 2),
                     str(box.y + box.height // 2))
        self.xdotool(*click)

    def close_box(self):
        from Xlib import X, display, protocol

        connection = display.Display(self.env["DISPLAY"])
        window = connection.create_resource_object("window", int(self.window))
        protocols = connection.intern_atom("WM_PROTOCOLS")
        delete = connection.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                             data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(event, event_mask=X.NoEventMask)
        connection.flush()
        connection.close()

    def shot(self, path):
        import gi

        gi.require_version("Gdk", "3.0")
        from gi.repository import Gdk

        Gdk.init([])
        out = self.xdotool("getwindowgeometry", "--shell", self.window)
        g = dict(line.split("=") for line in out.split())
        root = Gdk.get_default_root_window()
        time.sleep(0.3)  # let the window finish drawing
        image = Gdk.pixbuf_get_from_window(root, int(g["X"]), int(g["Y"]), int(g["WIDTH"]),
                                           int(g["HEIGHT"]))
        image.savev(path, "png", [], [])

    def run_action(self, action):
        name, _, value = action.partition("=")
        cell = ("table cell",)
        if self.wayland:
            self.run_wayland_action(name, value)
        elif name == "window":
            self.title = value
            self.window = self.wait(lambda: self.shown(value), "the window " + value)[0]
            self.wait(self.accessible_window, "the window " + value + " to be shown")
            self.focus()
        elif name == "gone":
            current = self.window
            self.wait(lambda: current not in self.shown_windows(), "the window to close")
        elif name == "key":
            self.focus()
            self.xdotool("key", "--delay", "60", *value.split())
        elif name == "type":
            self.focus()
            self.xdotool("type", "--delay", "30", value)
        elif name == "press":
            self.click_widget(("push button",), value, "click", "1")
        elif name == "row":
            self.click_widget(cell, value, "click", "1")
        elif name == "doublerow":
            self.click_widget(cell, value, "click", "--repeat", "2", "--delay", "80", "1")
        elif name == "ctrlrow":
            self.click_widget(cell, value, "keydown", "ctrl", "click", "1", "keyup", "ctrl")
        elif name == "expect":
            self.wait(lambda: self.find(("label", "table cell", "table column header", "text"), value),
                      "the text " + value + " in " + self.title)
        elif name == "close":
            # Sent again while the window stays, as a person clicks the close box again: a
            # request that arrives while the window is still busy mapping can be lost.
            current = self.window
            for _ in range(3):
                self.close_box()
                deadline = time.monotonic() + 3
                while time.monotonic() < deadline and current in self.shown_windows():
                    time.sleep(0.1)
                if current not in self.shown_windows():
                    break
        elif name == "stays":
            time.sleep(int(value) / 1000.0)
            if self.window not in self.shown_windows():
                raise RuntimeError("the window " + self.title + " closed")
        elif name == "shot":
            self.shot(value)
        elif name == "touch":
            open(value, "a").close()
        else:
            raise RuntimeError("unknown action " + action)

    def run_wayland_action(self, name, value):
        if name == "window":
            self.title = value
            self.window = self.wait(self.accessible_window, "the window " + value)
        elif name == "gone":
            self.wait(lambda: self.accessible_window() is None, "the window to close")
        elif name == "expect":
            self.wait(lambda: self.find(("label", "table cell", "table column header"), value),
                      "the text " + value + " in " + self.title)
        elif name == "row":
            self.select_row(value)
        elif name == "press":
            self.press_by_action(value)
        elif name == "stays":
            time.sleep(int(value) / 1000.0)
            if self.accessible_window() is None:
                raise RuntimeError("the window " + self.title + " closed")
        else:
            raise RuntimeError("not possible on Wayland: " + name)

    def run(self):
        action = None
        try:
            import gi

            gi.require_version("Atspi", "2.0")
            from gi.repository import Atspi

            # AT-SPI aborts the whole process when it cannot reach the accessibility bus; a
            # bus that is not there must fail the test instead.
            self.wait(accessibility_bus, "the accessibility bus")

            # A window that is gone must not hold a call for D-Bus's default 25 s.
            Atspi.set_timeout(5000, 10000)
            self.atspi = Atspi
            for action in self.actions:
                if self.stop.is_set():
                    raise RuntimeError("the command ended before " + action)
                self.run_action(action)
        except Exception as error:  # reported by the main thread
            self.error = "%s (action %s)" % (error, action)


def main():
    if "--" not in sys.argv:
        sys.exit(__doc__)
    split = sys.argv.index("--")
    actions, command = sys.argv[1:split], sys.argv[split + 1:]
    wayland = actions[:1] == ["--wayland"]
    # The accessibility bus (and Weston's socket) live in the user's runtime folder under fixed
    # names: a folder of its own keeps sessions that run at the same time apart.
    runtime = tempfile.mkdtemp(prefix="quorvex-session-")
    os.environ["XDG_RUNTIME_DIR"] = runtime
    try:
        return run_session(wayland, actions[1:] if wayland else actions, command)
    finally:
        shutil.rmtree(runtime, ignore_errors=True)


def run_session(wayland, actions, command):
    if wayland:
        server, socket = start_weston()
        display = None
        child_env = dict(QUORVEX_TEST_WAYLAND_DISPLAY=socket or "", GDK_BACKEND="wayland")
    else:
        server, display = start_xvfb()
        child_env = dict(QUORVEX_TEST_DISPLAY=display or "")
    if not server:
        print("xvfb_session: SKIP: %s cannot start (is it installed?)" %
              ("Weston" if wayland else "Xvfb"))
        return SKIP

    def stop_server():
        if wayland:
            stop_group(server)
        else:
            server.terminate()
            server.wait()

    bus, address = start_session_bus()
    if not bus:
        stop_server()
        print("xvfb_session: SKIP: no D-Bus session bus (is dbus-daemon installed?)")
        return SKIP
    # The driver's own AT-SPI and GDK connections use the same display and bus.
    os.environ.pop("DISPLAY", None)
    os.environ.pop("WAYLAND_DISPLAY", None)
    if display:
        os.environ["DISPLAY"] = display
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
    os.environ.pop("NO_AT_BRIDGE", None)
    try:
        driver = Driver(display, actions, wayland)
        # A group of its own: a failed test stops the host under it too, whose window would
        # otherwise wait for a click for ever.
        child = subprocess.Popen(command, env=dict(os.environ, **child_env),
                                 start_new_session=True)
        thread = threading.Thread(target=driver.run)
        thread.start()
        while thread.is_alive() and child.poll() is None:
            time.sleep(0.1)
        if child.poll() is not None:
            thread.join(5 if not driver.error else 0)
        if thread.is_alive() or driver.error:
            driver.stop.set()
            thread.join()
            print("xvfb_session: " + (driver.error or "the actions did not finish"),
                  file=sys.stderr)
            stop_group(child)
            return 1
        try:
            return child.wait(WAIT_SECONDS)
        except subprocess.TimeoutExpired:
            print("xvfb_session: the command did not end after the last action", file=sys.stderr)
            stop_group(child)
            return 1
    finally:
        stop_group(bus)
        stop_server()


if __name__ == "__main__":
    sys.exit(main())
