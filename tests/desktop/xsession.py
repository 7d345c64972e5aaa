"""A throwaway X session for desktop tests: Xorg with the dummy video driver (so GDK sees
several monitors, which Xvfb cannot offer), monitors set with xrandr, and openbox as the
window manager. Needs root (Xorg with a configuration file of our own)."""

import ctypes
import ctypes.util
import os
import shutil
import signal
import subprocess
import tempfile
import time

from session import Session

# The Xorg configuration, shared with the benchmarks.
XORG_CONF = os.path.join(os.path.dirname(os.path.abspath(__file__)), "xorg-dummy.conf")

# CVT timings (as the cvt tool prints them) for the modes the tests use.
MODES = {
    "1920x1080": "173.00 1920 2048 2248 2576 1080 1083 1088 1120 -hsync +vsync",
    "1280x1024": "109.00 1280 1368 1496 1712 1024 1027 1034 1063 -hsync +vsync",
    "1600x900": "118.25 1600 1696 1856 2112 900 903 908 934 -hsync +vsync",
}


def usable():
    """Why this machine cannot run the session, or None when it can."""
    if os.geteuid() != 0:
        return "Xorg with the dummy driver needs root"
    for tool in ("Xorg", "xrandr", "openbox", "xdotool", "xprop", "xwininfo"):
        if not shutil.which(tool):
            return f"{tool} is not installed"
    if not os.path.exists("/usr/lib/xorg/modules/drivers/dummy_drv.so"):
        return "the dummy video driver is not installed"
    return None


class XSession(Session):
    def __init__(self, folder):
        super().__init__(folder)
        self.display = None

    def __enter__(self):
        read, write = os.pipe()
        xorg = subprocess.Popen(
            ["Xorg", "-config", XORG_CONF, "-logfile", os.path.join(self.folder, "xorg.log"),
             "-noreset", "-novtswitch", "-sharevts", "-nolisten", "tcp", "-displayfd", str(write)],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(xorg)
        os.close(write)
        with os.fdopen(read) as answer:
            number = answer.readline().strip()
        if not number:
            raise RuntimeError("Xorg did not start; see " + self.folder + "/xorg.log")
        self.display = ":" + number
        for name, timing in MODES.items():
            self.xrandr("--newmode", name, *timing.split())
            for output in ("DUMMY0", "DUMMY1"):
                self.xrandr("--addmode", output, name)
        return self

    def __exit__(self, *_):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()

    def env(self, **extra):
        env = dict(os.environ, DISPLAY=self.display, GDK_BACKEND="x11")
        env.pop("WAYLAND_DISPLAY", None)
        env.update(extra)
        return env

    def run(self, *command):
        return subprocess.run(command, env=self.env(), check=True, capture_output=True,
                              text=True).stdout

    def xrandr(self, *args):
        return self.run("xrandr", *args)

    def monitors(self, *layout):
        """Sets the outputs: each entry is (output, mode, x, y, primary) or (output, None) for off.
        Ends with a query, without which GDK keeps the old layout."""
        for entry in layout:
            if entry[1] is None:
                self.xrandr("--output", entry[0], "--off")
                continue
            output, mode, x, y, primary = entry
            args = ["--output", output, "--mode", mode, "--pos", f"{x}x{y}"]
            self.xrandr(*(args + (["--primary"] if primary else [])))
        self.xrandr("-q")

    def start_openbox(self):
        self.start(["openbox", "--sm-disable"], "openbox.log")
        wait_until(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in self.run(
            "xprop", "-root", "_NET_SUPPORTING_WM_CHECK"), 10, "openbox to start")

    def windows_named(self, name):
        found = subprocess.run(["xdotool", "search", "--name", "^" + name + "$"], env=self.env(),
                               capture_output=True, text=True).stdout
        return [int(w) for w in found.split()]

    def visible_named(self, name):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^" + name + "$"],
                               env=self.env(), capture_output=True, text=True).stdout
        return [int(w) for w in found.split()]

    def geometry(self, window):
        info = self.run("xwininfo", "-id", str(window))
        field = lambda key: int(info.split(key + ":")[1].split()[0])
        return (field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
                field("Height"))

    def prop(self, window, name):
        return self.run("xprop", "-id", str(window), name)

    def screenshot(self, path):
        self.run("import", "-window", "root", path)

    def destroy_window(self, window):
        """Destroys a window from another client, as a misbehaving program could."""
        x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        connection = x11.XOpenDisplay(self.display.encode())
        if not connection:
            raise RuntimeError("cannot open " + self.display)
        x11.XDestroyWindow(connection, window)
        x11.XCloseDisplay(connection)


def wait_until(check, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if check():
            return
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


def temporary_folder(name):
    return tempfile.mkdtemp(prefix=name + "-")
