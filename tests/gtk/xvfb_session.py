#!/usr/bin/env python3
"""Runs a command in a fresh Xvfb server while a person's actions are played on its windows.

    xvfb_session.py [ACTION...] -- COMMAND [ARG...]

The command gets the display in QUORVEX_TEST_DISPLAY (RunPage.cmake hands it to the host as
DISPLAY). The actions run in order, beside the command, with xdotool:

    window=TITLE      wait (30 s at most) for a shown window titled exactly TITLE; it becomes
                      the current window and gets the keyboard focus
    gone              wait until the current window is no longer shown
    key=KEY[ KEY...]  press keys (xdotool names: Return, Escape, Tab, Down, ctrl+a, ...)
    type=TEXT         type text
    click=X,Y         click at X,Y of the current window; negative values count from its
    doubleclick=X,Y   right or bottom edge
    ctrlclick=X,Y     click with Control held (adds a row to a selection)
    close             the window's close box (WM_DELETE_WINDOW, as a window manager sends it;
                      again while the window stays)
    pause=MS          wait
    shot=FILE         save a PNG of the current window

Exit status: the command's; 1 when an action failed (the command is then stopped); 77 when
Xvfb cannot start (the test is skipped).
"""
import fcntl
import os
import re
import shutil
import signal
import subprocess
import sys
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


class Driver:
    def __init__(self, display, actions):
        self.env = dict(os.environ, DISPLAY=display)
        self.actions = actions
        self.window = None
        self.error = None
        self.stop = threading.Event()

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

    def wait(self, condition, what):
        deadline = time.monotonic() + WAIT_SECONDS
        while time.monotonic() < deadline and not self.stop.is_set():
            if condition():
                return
            time.sleep(0.1)
        raise RuntimeError("timed out waiting for " + what)

    def point(self, spec):
        x, y = (int(v) for v in spec.split(","))
        out = self.xdotool("getwindowgeometry", "--shell", self.window)
        size = dict(line.split("=") for line in out.split())
        width, height = int(size["WIDTH"]), int(size["HEIGHT"])
        return str(x + width if x < 0 else x), str(y + height if y < 0 else y)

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

        os.environ["DISPLAY"] = self.env["DISPLAY"]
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
        if name == "window":
            self.wait(lambda: self.shown(value), "the window " + value)
            self.window = self.shown(value)[0]
            self.xdotool("windowfocus", "--sync", self.window, check=False)
            time.sleep(0.5)  # the window's first drawing, on a busy machine too
        elif name == "gone":
            current = self.window
            self.wait(lambda: current not in self.shown_windows(), "the window to close")
        elif name == "key":
            self.xdotool("key", "--delay", "60", *value.split())
        elif name == "type":
            self.xdotool("type", "--delay", "30", value)
        elif name in ("click", "doubleclick", "ctrlclick"):
            x, y = self.point(value)
            self.xdotool("mousemove", "--window", self.window, x, y)
            if name == "ctrlclick":
                self.xdotool("keydown", "ctrl", "click", "1", "keyup", "ctrl")
            else:
                self.xdotool("click", "--repeat", "2" if name == "doubleclick" else "1",
                             "--delay", "80", "1")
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
        elif name == "pause":
            time.sleep(int(value) / 1000.0)
        elif name == "shot":
            self.shot(value)
        else:
            raise RuntimeError("unknown action " + action)
        time.sleep(0.15)

    def run(self):
        try:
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
    server, display = start_xvfb()
    if not server:
        print("xvfb_session: SKIP: Xvfb cannot start (is the xvfb package installed?)")
        return SKIP
    try:
        driver = Driver(display, actions)
        child = subprocess.Popen(command, env=dict(os.environ, QUORVEX_TEST_DISPLAY=display))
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
            if child.poll() is None:
                child.send_signal(signal.SIGTERM)
            child.wait()
            return 1
        try:
            return child.wait(WAIT_SECONDS)
        except subprocess.TimeoutExpired:
            print("xvfb_session: the command did not end after the last action", file=sys.stderr)
            child.kill()
            child.wait()
            return 1
    finally:
        server.terminate()
        server.wait()


if __name__ == "__main__":
    sys.exit(main())
