"""The real application where a desktop draws its own picture (Xorg with the dummy driver,
openbox, a private session bus that starts dconf and xfconfd on demand).

GNOME (GSettings through dconf): the picture keys change to our picture, the picture has the
monitors' size and is not flat, and Quit puts the user's keys back exactly. A kill -9 while
the picture changes, then a start with the sky switched off: the user's picture comes back.

    desktop_picture_app_test.py LUMEIRA ARTIFACTS [SCENARIO...]

Exit code 77 means this machine cannot run the test."""

import json
import os
import re
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import waysession  # noqa: E402
import xsession  # noqa: E402
from session import user_home  # noqa: E402
from wallpaper_layer_test import Output, check, failures  # noqa: E402

LOG_LINE = re.compile(r"^(\d+) (.*)$")
GNOME = "org.gnome.desktop.background"
RECORD = "desktop-picture.json"


def usable():
    why = xsession.usable()
    if why:
        return why
    for tool in ("dbus-daemon", "gsettings", "dconf", "convert", "identify"):
        if not shutil.which(tool):
            return f"{tool} is not installed"
    return None


class SessionBus:
    """A session bus of the test's own, starting the desktop's services (dconf, xfconfd) on
    demand in the test user's environment."""

    def __init__(self, env, processes):
        self.process = subprocess.Popen(["dbus-daemon", "--session", "--nofork",
                                         "--print-address=1"], env=env, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True)
        processes.append(self.process)
        self.address = self.process.stdout.readline().strip()


def spread(path):
    """The standard deviation of a picture's pixels: zero for a flat colour."""
    result = subprocess.run(["convert", path, "-format", "%[fx:standard_deviation]", "info:"],
                            capture_output=True, text=True)
    return float(result.stdout.strip() or 0)


def size(path):
    out = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True,
                         text=True).stdout.split()
    return tuple(int(v) for v in out) if len(out) == 2 else None


def uri_path(uri):
    value = uri.strip().strip("'")
    return value[len("file://"):] if value.startswith("file://") else value


class Desktop:
    """One user's X session with openbox and the session bus."""

    def __init__(self, x, folder, settings, **env):
        self.x = x  # an X or a Wayland session
        self.env, self.data = user_home(folder, settings, **env)
        self.env = x.env(**self.env)
        self.bus = SessionBus(self.env, x.processes)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.address
        self.env["GSETTINGS_BACKEND"] = "dconf"

    def gsettings(self, *args):
        return subprocess.run(["gsettings", *args], env=self.env, check=True,
                              capture_output=True, text=True).stdout.strip()

    def dconf(self, key):
        return subprocess.run(["dconf", "read", key], env=self.env, capture_output=True,
                              text=True).stdout.strip()

    def settings(self, **values):
        path = os.path.join(self.data, "settings.json")
        with open(path) as f:
            current = json.load(f)
        current.update(values)
        with open(path, "w") as f:
            json.dump(current, f)

    def start(self, app, name):
        process = self.x.start([app], name + ".out", **self.env)
        out = Output(os.path.join(self.data, "lumeira.log"), LOG_LINE)
        return process, out

    def copy_log(self, artifacts, name):
        log = os.path.join(self.data, "lumeira.log")
        if os.path.exists(log):
            shutil.copy(log, os.path.join(artifacts, name + ".log"))


def quit_app(process):
    process.send_signal(signal.SIGTERM)
    try:
        return process.wait(30)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        return None


def gnome(app, artifacts, folder):
    """GNOME's keys on two monitors: a spanned picture, put back exactly on Quit; then a kill
    -9 while the picture changes and a start with the sky off."""
    with xsession.XSession(folder) as x:
        x.monitors(("DUMMY0", "1920x1080", 0, 0, True), ("DUMMY1", "1280x1024", 1920, 0, False))
        x.start_openbox()
        d = Desktop(x, folder, {"onboarded": True}, XDG_CURRENT_DESKTOP="GNOME")
        # The user's own: a picture and its options set, the dark picture never touched.
        d.gsettings("set", GNOME, "picture-uri", "file:///usr/share/images/own%20dunes.png")
        d.gsettings("set", GNOME, "picture-options", "centered")
        own = {key: d.dconf("/org/gnome/desktop/background/" + key)
               for key in ("picture-uri", "picture-uri-dark", "picture-options")}
        check(own["picture-uri-dark"] == "", f"the dark picture starts unset: {own}")

        process, out = d.start(app, "gnome")
        try:
            out.wait(r"^sky shown as the desktop's picture \(GNOME, GNOME\)$", seconds=60)
            out.wait(r"^desktop picture: the sky is GNOME's picture now$", seconds=120)
            uri = d.gsettings("get", GNOME, "picture-uri")
            dark = d.gsettings("get", GNOME, "picture-uri-dark")
            picture = uri_path(uri)
            check(re.search(r"/sky-picture-all-[ab]\.png$", picture) is not None,
                  f"picture-uri is ours: {uri}")
            check(uri == dark, f"the dark picture too: {dark}")
            check(d.gsettings("get", GNOME, "picture-options") == "'spanned'",
                  "spanned over both monitors")
            check(size(picture) == (3200, 1080), f"the picture's size: {size(picture)}")
            shutil.copy(picture, os.path.join(artifacts, "desktop-picture-gnome.png"))
            check(spread(picture) > 0.01, "the picture is flat")
            with open(os.path.join(d.data, RECORD)) as f:
                record = json.load(f)
            check(record.get("desktop") == "gnome", f"the record: {record}")
            check(x.visible_named("Lumeira sky") == [], "no sky window on the screen")

            code = quit_app(process)
            check(code == 0, f"exit code after SIGTERM: {code}")
            back = {key: d.dconf("/org/gnome/desktop/background/" + key) for key in own}
            check(back == own, f"the user's keys after Quit: {back}, were {own}")
            check(not os.path.exists(os.path.join(d.data, RECORD)), "the record is left")
        finally:
            if process.poll() is None:
                process.kill()
            d.copy_log(artifacts, "desktop-picture-gnome")

        # A kill -9 as soon as the record is written, that is while the picture changes.
        mark = out.count()
        process, out = d.start(app, "gnome-killed")
        record = os.path.join(d.data, RECORD)
        xsession.wait_until(lambda: os.path.exists(record), 120, "the record of the picture")
        process.send_signal(signal.SIGKILL)
        process.wait()
        # Then a start with the sky switched off.
        d.settings(showsWallpaper=False)
        process, out = d.start(app, "gnome-restart")
        try:
            out.wait(r"^desktop picture: GNOME's own picture put back$", mark, seconds=90)
            back = {key: d.dconf("/org/gnome/desktop/background/" + key) for key in own}
            check(back == own, f"the user's keys after the crash: {back}, were {own}")
            check(not os.path.exists(record), "the record is left after putting it back")
            check(quit_app(process) == 0, "Quit after the crash")
        finally:
            if process.poll() is None:
                process.kill()
            d.copy_log(artifacts, "desktop-picture-gnome-restart")


def gnome_wayland(app, artifacts, folder):
    """GNOME's keys from a Wayland session: the pages drawn off screen there too."""
    why = waysession.usable()
    if why:
        print("gnome_wayland skipped:", why)
        return
    with waysession.WaylandSession(folder) as w:
        d = Desktop(w, folder, {"onboarded": True}, XDG_CURRENT_DESKTOP="GNOME")
        d.gsettings("set", GNOME, "picture-uri", "file:///usr/share/images/own.png")
        own = d.dconf("/org/gnome/desktop/background/picture-uri")
        process, out = d.start(app, "gnome-wayland")
        try:
            out.wait(r"^desktop picture: the sky is GNOME's picture now$", seconds=120)
            picture = uri_path(d.gsettings("get", GNOME, "picture-uri"))
            check(size(picture) == (1920, 1080), f"the Wayland picture's size: {size(picture)}")
            check(spread(picture) > 0.01, "the Wayland picture is flat")
            check(d.gsettings("get", GNOME, "picture-options") == "'zoom'", "one monitor: zoom")
            check(quit_app(process) == 0, "Quit on Wayland")
            check(d.dconf("/org/gnome/desktop/background/picture-uri") == own,
                  "the user's picture after Quit on Wayland")
        finally:
            if process.poll() is None:
                process.kill()
            d.copy_log(artifacts, "desktop-picture-gnome-wayland")


SCENARIOS = {"gnome": gnome, "gnome_wayland": gnome_wayland}


def main():
    app, artifacts = sys.argv[1], sys.argv[2]
    chosen = sys.argv[3:] or list(SCENARIOS)
    why_not = usable()
    if why_not:
        print("skipped:", why_not)
        return 77
    os.makedirs(artifacts, exist_ok=True)
    for name in chosen:
        print("scenario:", name, flush=True)
        SCENARIOS[name](app, artifacts, xsession.temporary_folder("desktop-picture-" + name))
    if failures:
        print(f"{len(failures)} failures")
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
