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


def compare(a, b, region=None):
    """The share of pixels that differ between two pictures (in `region`: w, h, x, y)."""
    crop = ["-crop", "{}x{}+{}+{}".format(*region), "+repage"] if region else []
    files = []
    for i, path in enumerate((a, b)):
        if crop:
            cropped = path + f".crop{i}.png"
            subprocess.run(["convert", path, *crop, cropped], check=True)
            files.append(cropped)
        else:
            files.append(path)
    result = subprocess.run(["compare", "-metric", "AE", "-fuzz", "8%", *files, "null:"],
                            capture_output=True, text=True)
    w, h = size(files[0])
    return float(result.stderr.split()[0]) / (w * h)


def changed_box(a, b):
    """The bounding box (w, h, x, y) of the pixels that differ between two pictures."""
    diff = a + ".diff.png"
    subprocess.run(["compare", "-fuzz", "8%", "-highlight-color", "white", "-lowlight-color",
                    "black", a, b, diff], capture_output=True)
    out = subprocess.run(["convert", diff, "-trim", "-format", "%w %h %X %Y", "info:"],
                         capture_output=True, text=True).stdout.split()
    w, h, x, y = (int(v.lstrip("+")) for v in out)
    return w, h, x, y


def settle(condition, seconds, what):
    """Waits for `condition`; a failed check when `what` is given and it never holds."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.25)
    if what:
        check(False, "timed out waiting for " + what)
    return False


def user_picture(folder):
    """A picture of the user's own: a plain gradient."""
    path = os.path.join(folder, "own picture.png")
    subprocess.run(["convert", "-size", "1920x1080", "gradient:#335533-#88aa66", path],
                   check=True)
    return path


class DesktopProgram:
    """xfdesktop or pcmanfm --desktop, with what it keeps its picture in."""

    def __init__(self, name, d):
        self.name, self.d = name, d
        os.makedirs(os.path.join(d.env["HOME"], "Desktop"), exist_ok=True)
        with open(os.path.join(d.env["HOME"], "Desktop", "notes.txt"), "w") as f:
            f.write("notes\n")

    def start(self):
        command = (["xfdesktop", "--disable-wm-check"] if self.name == "xfce"
                   else ["pcmanfm", "--desktop", "--profile", "LXDE"])
        self.process = self.d.x.start(command, self.name + ".out", **self.d.env)
        window_class = "xfdesktop" if self.name == "xfce" else "pcmanfm"
        xsession.wait_until(lambda: subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--class", window_class], env=self.d.env,
            capture_output=True).returncode == 0, 30, self.name + "'s desktop window")

    def set_own(self, picture):
        """The user's own picture, set before the program starts, as it is on their desktop."""
        if self.name == "xfce":
            prop = "/backdrop/screen0/monitorDUMMY0/workspace0/last-image"
            subprocess.run(["xfconf-query", "-c", "xfce4-desktop", "-p", prop, "-n", "-t",
                            "string", "-s", picture], env=self.d.env, check=True)
        else:
            folder = os.path.join(self.d.env["XDG_CONFIG_HOME"], "pcmanfm", "LXDE")
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, "desktop-items-0.conf"), "w") as f:
                f.write(f"[*]\nwallpaper_mode=stretch\nwallpaper_common=1\nwallpaper={picture}\n")

    def xfconf(self, prop):
        out = subprocess.run(["xfconf-query", "-c", "xfce4-desktop", "-p", prop], env=self.d.env,
                             capture_output=True, text=True)
        return out.stdout.strip() if out.returncode == 0 else None

    def state(self):
        """Everything the program keeps about its picture, as text."""
        if self.name == "xfce":
            return subprocess.run(["xfconf-query", "-c", "xfce4-desktop", "-lv"], env=self.d.env,
                                  capture_output=True, text=True).stdout
        path = os.path.join(self.d.env["XDG_CONFIG_HOME"], "pcmanfm", "LXDE",
                            "desktop-items-0.conf")
        with open(path) as f:
            return "".join(line for line in f
                           if line.startswith(("wallpaper=", "wallpaper_mode=")))


def desktop_program(app, artifacts, folder, name, first):
    """The sky as `name`'s picture, the program started before (`first`) or after Lumeira."""
    tag = f"{name}-{'before' if first else 'after'}"
    word = {"xfce": "Xfce", "pcmanfm": r"LXDE \(pcmanfm\)"}[name]
    with xsession.XSession(folder) as x:
        x.monitors(("DUMMY0", "1920x1080", 0, 0, True))
        x.start_openbox()
        d = Desktop(x, folder, {"onboarded": True},
                    XDG_CURRENT_DESKTOP="XFCE" if name == "xfce" else "LXDE")
        program = DesktopProgram(name, d)
        own = user_picture(folder)
        program.set_own(own)
        if first:
            program.start()
        process, out = d.start(app, tag)
        try:
            out.wait(r"^sky 0 drawn: ", seconds=90)
            if not first:
                out.wait(r"^wallpaper layer: desktop ", seconds=30)
                program.start()
            recorded = program.state()
            check(os.path.basename(own) in recorded, f"{tag}: the user's picture: {recorded}")
            before = os.path.join(artifacts, f"desktop-picture-{tag}-own.png")
            right = (1920 - 700, 1080, 700, 0)
            if first:
                settle(lambda: x.screenshot(before) or compare(before, own, right) < 0.05, 30,
                       f"{tag}: the user's picture on the screen")
            # A program appearing after us shows in the window manager's list at once.
            out.wait(rf"^sky shown as the desktop's picture \({word}, ", seconds=90)
            out.wait(rf"^desktop picture: the sky is {word}'s picture now$", seconds=120)
            files = [f for f in os.listdir(d.data) if re.match(r"sky-picture-.*\.png$", f)]
            ours = os.path.join(d.data, sorted(files, key=lambda f: os.path.getmtime(
                os.path.join(d.data, f)))[-1])
            shot = os.path.join(artifacts, f"desktop-picture-{tag}.png")
            # The desktop fades or redraws: the screen shows our picture once it settles.
            for _ in range(40):
                x.screenshot(shot)
                if compare(shot, ours) < 0.05:
                    break
                time.sleep(0.25)
            share = compare(shot, ours)
            check(share < 0.05, f"{tag}: the screen is not our picture ({share:.3f} differs)")
            check(x.visible_named("Lumeira sky") == [], f"{tag}: a sky window on the screen")
            # The icons on top: what differs from our picture is the program's icons.
            w, h, left, top = changed_box(shot, ours)
            check(0 < w < 600 and 0 < h < 1080, f"{tag}: the icons' box {w}x{h}+{left}+{top}")
            # A click on the first icon selects it: the icon's look changes.
            icon = (min(w, 120), min(h, 100), left, top)
            subprocess.run(["xdotool", "mousemove", str(left + min(w, 120) // 2),
                            str(top + 30), "click", "1"], env=d.env, check=True)
            selected = os.path.join(artifacts, f"desktop-picture-{tag}-selected.png")
            for _ in range(20):
                time.sleep(0.25)
                x.screenshot(selected)
                if compare(shot, selected, icon) > 0.02:
                    break
            check(compare(shot, selected, icon) > 0.02, f"{tag}: the click selected no icon")

            code = quit_app(process)
            check(code == 0, f"{tag}: exit code after SIGTERM: {code}")
            settle(lambda: program.state() == recorded, 15, None)
            after = program.state()
            check(after == recorded, f"{tag}: after Quit\n{after}\nwas\n{recorded}")
            back = os.path.join(artifacts, f"desktop-picture-{tag}-back.png")
            settle(lambda: x.screenshot(back) or compare(back, own, right) < 0.05, 15, None)
            check(compare(back, own, right) < 0.05,
                  f"{tag}: the user's own picture is not back on the screen")
        finally:
            if process.poll() is None:
                process.kill()
            d.copy_log(artifacts, "desktop-picture-" + tag)


SCENARIOS = {
    "gnome": gnome,
    "gnome_wayland": gnome_wayland,
    "xfce_before": lambda *a: desktop_program(*a, "xfce", True),
    "xfce_after": lambda *a: desktop_program(*a, "xfce", False),
    "pcmanfm_before": lambda *a: desktop_program(*a, "pcmanfm", True),
    "pcmanfm_after": lambda *a: desktop_program(*a, "pcmanfm", False),
}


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
