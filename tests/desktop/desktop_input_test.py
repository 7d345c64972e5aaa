"""The sky windows among the desktop's other windows on a real X server with openbox: clicks on
the desktop reach the root window (openbox's root menu opens on a right click, its root binding
runs on a left one), the sky stays at the bottom of the stacking order when other windows are
mapped or lowered, and which other program draws the desktop is told apart from our own sky.

    desktop_input_test.py RUNNER ARTIFACTS

RUNNER is tests/desktop/sky_probe.cpp. Exit code 77 means this machine cannot run the test."""

import ctypes
import ctypes.util
import os
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wallpaper_layer_test as layer  # noqa: E402
import xsession  # noqa: E402

from wallpaper_layer_test import check, root_children  # noqa: E402

OPENBOX_RC = "/etc/xdg/openbox/rc.xml"
ROOT_CONTEXT = '<context name="Root">'
# Where the desktop is bare on each monitor (monitor 0 is 1920x1080 at 0,0; monitor 1 is
# 1280x1024 at 1920,0), away from the edges so that openbox puts its menu at the pointer.
DESKTOP_POINTS = [(300, 300), (2500, 500)]


class XClient:
    """A client of the test's own, holding the windows it makes until it closes: normal
    windows the window manager frames, override-redirect ones it leaves alone."""

    class Attributes(ctypes.Structure):  # XSetWindowAttributes
        _fields_ = [("background_pixmap", ctypes.c_ulong), ("background_pixel", ctypes.c_ulong),
                    ("border_pixmap", ctypes.c_ulong), ("border_pixel", ctypes.c_ulong),
                    ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                    ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                    ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                    ("event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                    ("override_redirect", ctypes.c_int), ("colormap", ctypes.c_ulong),
                    ("cursor", ctypes.c_ulong)]

    CW_BACK_PIXEL = 1 << 1
    CW_OVERRIDE_REDIRECT = 1 << 9

    def __init__(self, display):
        x = ctypes.CDLL(ctypes.util.find_library("X11"))
        Display, Window = ctypes.c_void_p, ctypes.c_ulong
        x.XOpenDisplay.restype = Display
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = Window
        x.XDefaultRootWindow.argtypes = [Display]
        x.XCreateWindow.restype = Window
        x.XCreateWindow.argtypes = [Display, Window, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                    ctypes.c_uint, ctypes.c_uint, ctypes.c_int, ctypes.c_uint,
                                    ctypes.c_void_p, ctypes.c_ulong,
                                    ctypes.POINTER(XClient.Attributes)]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [Display, ctypes.c_char_p, ctypes.c_int]
        x.XChangeProperty.argtypes = [Display, Window, ctypes.c_ulong, ctypes.c_ulong,
                                      ctypes.c_int, ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
        for name in ("XMapWindow", "XLowerWindow", "XDestroyWindow"):
            getattr(x, name).argtypes = [Display, Window]
        x.XSync.argtypes = [Display, ctypes.c_int]
        x.XCloseDisplay.argtypes = [Display]
        self.x = x
        self.connection = x.XOpenDisplay(display.encode())
        if not self.connection:
            raise RuntimeError("cannot open " + display)

    def close(self):
        self.x.XCloseDisplay(self.connection)

    def atom(self, name):
        return self.x.XInternAtom(self.connection, name.encode(), 0)

    def window(self, rect, name, override_redirect=False, wm_class=None, desktop=False):
        """Makes and maps a window; answers its id."""
        attributes = XClient.Attributes(background_pixel=0x808080,
                                        override_redirect=int(override_redirect))
        x, y, width, height = rect
        window = self.x.XCreateWindow(
            self.connection, self.x.XDefaultRootWindow(self.connection), x, y, width, height, 0,
            0, 1, None, XClient.CW_BACK_PIXEL | XClient.CW_OVERRIDE_REDIRECT,
            ctypes.byref(attributes))
        self.set_text(window, "WM_NAME", name.encode())
        if wm_class:
            self.set_text(window, "WM_CLASS", b"\0".join(w.encode() for w in wm_class) + b"\0")
        if desktop:
            types = (ctypes.c_long * 1)(self.atom("_NET_WM_WINDOW_TYPE_DESKTOP"))
            self.x.XChangeProperty(self.connection, window, self.atom("_NET_WM_WINDOW_TYPE"),
                                   self.atom("ATOM"), 32, 0, types, 1)
        self.x.XMapWindow(self.connection, window)
        self.x.XSync(self.connection, 0)
        return window

    def set_text(self, window, name, data):
        self.x.XChangeProperty(self.connection, window, self.atom(name), self.atom("STRING"), 8,
                               0, data, len(data))

    def lower(self, window):
        self.x.XLowerWindow(self.connection, window)
        self.x.XSync(self.connection, 0)

    def destroy(self, window):
        self.x.XDestroyWindow(self.connection, window)
        self.x.XSync(self.connection, 0)


def shown_windows(x):
    """The root's mapped children: id -> (x, y, width, height)."""
    shown = {}
    for window in root_children(x):
        info = subprocess.run(["xwininfo", "-id", str(window)], env=x.env(), capture_output=True,
                              text=True).stdout
        if "Map State: IsViewable" not in info:
            continue
        field = lambda key: int(info.split(key + ":")[1].split()[0])
        shown[window] = (field("Absolute upper-left X"), field("Absolute upper-left Y"),
                         field("Width"), field("Height"))
    return shown


def sky_at_bottom(x):
    skies = set(x.windows_named("Lumeira sky"))
    return bool(skies) and set(root_children(x)[:len(skies)]) == skies


def wait_for(condition, seconds=10):
    try:
        xsession.wait_until(condition, seconds, "")
        return True
    except AssertionError:
        return False


def openbox_config(folder, clicks):
    """The system's openbox configuration with one binding more: a left click on the root
    window appends a line to `clicks`."""
    with open(OPENBOX_RC) as f:
        text = f.read()
    bind = ('<mousebind button="Left" action="Press"><action name="Execute"><command>'
            f"sh -c 'echo left &gt;&gt; {clicks}'</command></action></mousebind>")
    path = os.path.join(folder, "rc.xml")
    with open(path, "w") as f:
        f.write(text.replace(ROOT_CONTEXT, ROOT_CONTEXT + bind, 1))
    return path


def main():
    runner, artifacts = sys.argv[1], sys.argv[2]
    why_not = xsession.usable()
    if not why_not and (not os.path.exists(OPENBOX_RC) or
                        ROOT_CONTEXT not in open(OPENBOX_RC).read()):
        why_not = "openbox has no configuration with root bindings at " + OPENBOX_RC
    if why_not:
        print("skipped:", why_not)
        return 77
    os.makedirs(artifacts, exist_ok=True)
    folder = xsession.temporary_folder("desktop-input")
    clicks = os.path.join(folder, "left-clicks")
    with xsession.XSession(folder) as x:
        x.monitors(("DUMMY0", "1920x1080", 0, 0, True), ("DUMMY1", "1280x1024", 1920, 0, False))
        x.start(["openbox", "--sm-disable", "--config-file", openbox_config(folder, clicks)],
                "openbox.log")
        xsession.wait_until(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in x.run(
            "xprop", "-root", "_NET_SUPPORTING_WM_CHECK"), 10, "openbox to start")
        probe = x.start([runner], "runner.log", XDG_DATA_HOME=folder, XDG_CACHE_HOME=folder,
                        NO_AT_BRIDGE="1")
        out = layer.Output(os.path.join(folder, "runner.log"))
        client = XClient(x.display)
        try:
            out.wait(r"^log: sky 1: ", seconds=60)
            layer.check_windows(x, [(0, 0, 1920, 1080), (1920, 0, 1280, 1024)], "placed")
            clicks_reach_root(x, clicks)
            stays_at_bottom(x, client)
            desktop_programs(x, out, probe, client, folder, artifacts)
            check(probe.poll() is None, "the runner ended during the test")
        finally:
            client.close()
    if layer.failures:
        print(f"{len(layer.failures)} failures")
        return 1
    print("all checks passed")
    return 0


def clicks_reach_root(x, clicks):
    for px, py in DESKTOP_POINTS:
        # openbox's root menu is a window of its own, among the root's children, that it maps
        # at the pointer.
        before = shown_windows(x)
        x.run("xdotool", "mousemove", str(px), str(py), "click", "3")
        menus = lambda: [w for w, (wx, wy, _, _) in shown_windows(x).items()
                         if w not in before and abs(wx - px) <= 2 and abs(wy - py) <= 2]
        check(wait_for(menus), f"a right click at {px},{py} opened no root menu")
        opened = menus()
        x.run("xdotool", "key", "Escape")
        wait_for(lambda: not set(opened) & set(shown_windows(x)))

        count = lambda: len(open(clicks).read().splitlines()) if os.path.exists(clicks) else 0
        seen = count()
        x.run("xdotool", "mousemove", str(px + 20), str(py), "click", "1")
        check(wait_for(lambda: count() > seen),
              f"a left click at {px + 20},{py} did not reach the root window")


def frame_of(x, window):
    tree = x.run("xwininfo", "-tree", "-id", str(window))
    return int(tree.split("Parent window id:")[1].split()[0], 16)


def stays_at_bottom(x, client):
    check(sky_at_bottom(x), "the sky windows are not at the bottom once placed")
    # Normal windows: openbox frames them and stacks the frames.
    first = client.window((400, 400, 300, 200), "desktop input first")
    second = client.window((500, 450, 300, 200), "desktop input second")
    mapped = lambda: all("IsViewable" in x.run("xwininfo", "-id", str(w)) for w in (first, second))
    check(wait_for(mapped), "openbox did not map the normal windows")
    check(wait_for(lambda: sky_at_bottom(x)), "the sky left the bottom when windows were mapped")
    # Lowering a managed window is a request to openbox, which restacks the frames.
    client.lower(second)
    order = lambda: root_children(x).index(frame_of(x, second)) < root_children(x).index(
        frame_of(x, first))
    check(wait_for(order), "openbox did not lower the second window")
    check(wait_for(lambda: sky_at_bottom(x)),
          "the sky left the bottom when a managed window was lowered")
    # An override-redirect window lowered by its client goes beneath everything, the sky too,
    # until the sky lowers itself again.
    bare = client.window((600, 600, 200, 100), "desktop input bare", override_redirect=True)
    client.lower(bare)
    check(wait_for(lambda: sky_at_bottom(x)),
          "the sky stayed above an override-redirect window lowered beneath it")
    for window in (bare, second, first):
        client.destroy(window)
    layer.check_windows(x, [(0, 0, 1920, 1080), (1920, 0, 1280, 1024)], "after the restacking")


def ask_desktop_program(out, probe, expected, seconds=30):
    """Asks the probe until it names `expected` (or the time is up); answers the last name."""
    deadline = time.monotonic() + seconds
    while True:
        mark = out.count()
        probe.send_signal(signal.SIGUSR2)
        _, _, text = out.wait(r"^desktop program: ", mark)
        answer = text.split(": ", 1)[1]
        if answer == expected or time.monotonic() > deadline:
            return answer
        time.sleep(0.25)


def end_process_tree(process):
    """Ends a wrapper (dbus-run-session) by ending the program it runs."""
    path = f"/proc/{process.pid}/task/{process.pid}/children"
    children = open(path).read().split() if os.path.exists(path) else []
    for child in children:
        os.kill(int(child), signal.SIGTERM)
    process.send_signal(signal.SIGTERM)
    process.wait(10)


def desktop_programs(x, out, probe, client, folder, artifacts):
    answer = ask_desktop_program(out, probe, "none", seconds=0)
    check(answer == "none", f"with only our sky up the desktop program is {answer}")

    # An override-redirect desktop window, which no window manager lists among its clients.
    standin = client.window((0, 0, 200, 200), "stand-in desktop", override_redirect=True,
                            wm_class=("standin", "Standin-desktop"), desktop=True)
    answer = ask_desktop_program(out, probe, "Standin-desktop")
    check(answer == "Standin-desktop", f"an override-redirect desktop window gave {answer}")
    client.destroy(standin)

    home = os.path.join(folder, "home")
    os.makedirs(os.path.join(home, "Desktop"), exist_ok=True)
    os.makedirs(os.path.join(folder, "run"), mode=0o700, exist_ok=True)
    open(os.path.join(home, "Desktop", "notes.txt"), "w").close()
    env = dict(HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_DATA_HOME=os.path.join(home, "data"), XDG_CACHE_HOME=os.path.join(home, "cache"),
               XDG_RUNTIME_DIR=os.path.join(folder, "run"), NO_AT_BRIDGE="1")
    # xfdesktop reads its settings from xfconfd, which its session bus starts on demand.
    programs = [("xfdesktop", ["dbus-run-session", "--", "xfdesktop"], "Xfdesktop"),
                ("pcmanfm", ["pcmanfm", "--desktop"], "Pcmanfm")]
    for name, command, expected in programs:
        if not shutil.which(name) or not shutil.which(command[0]):
            print(f"not checked: {name} is not installed")
            continue
        started = x.start(command, name + ".log", **env)
        try:
            answer = ask_desktop_program(out, probe, expected)
            check(answer == expected, f"with {name} up the desktop program is {answer}")
            check(sky_at_bottom(x), f"the sky is not at the bottom with {name} up")
            x.screenshot(os.path.join(artifacts, f"desktop-input-{name}.png"))
        finally:
            end_process_tree(started)
        answer = ask_desktop_program(out, probe, "none")
        check(answer == "none", f"after {name} ended the desktop program is {answer}")


if __name__ == "__main__":
    sys.exit(main())
