"""The pause rules with the real application on two monitors (Xorg with the dummy driver,
openbox), with python3-dbusmock's logind and upower on a private system bus and a
notification daemon on a private session bus:

- a window made fullscreen on the second monitor pauses only that monitor's sky, and leaving
  fullscreen resumes it; a maximised window counts; clicking the desktop never pauses;
  minimising resumes;
- logind's PrepareForSleep and the session's Lock pause every sky without hiding it; waking
  and unlocking resume them and reschedule the notifications;
- on battery with "Pause the sky on battery" on, every sky is hidden and the root window's
  own picture shows; back on mains they show and resume;
- a window manager that replaces openbox gives one restart line and one placement 1.5 s later,
  the windows still of the desktop type and below;
- a dock with a strut that appears changes the work area: the screens are placed again;
- with "Show the sky as the wallpaper" off the skies are hidden from the start while the
  alerts are still scheduled, and a mute that ends 3 s after the start is cleared by the
  pause tick within 63 s.

    pause_app_test.py LUMEIRA ARTIFACTS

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
import xsession  # noqa: E402
from session import user_home  # noqa: E402
from wallpaper_layer_test import Output, check, check_windows, outcome, pixel  # noqa: E402

LOG_LINE = re.compile(r"^(\d+) (.*)$")
PYTHON = "/usr/bin/python3"  # Debian's own, which has dbusmock
LOGIND = "org.freedesktop.login1"
LOGIND_OBJECT = "/org/freedesktop/login1"
SESSION_OBJECT = "/org/freedesktop/login1/session/c1"
UPOWER = "org.freedesktop.UPower"
UPOWER_OBJECT = "/org/freedesktop/UPower"
MOCK = "org.freedesktop.DBus.Mock"
ROOT_COLOUR = (0x33, 0x66, 0x99)  # the desktop's own picture: a plain colour on the root

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>{kind}</type>
  <listen>unix:dir={folder}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def usable():
    why = xsession.usable()
    if why:
        return why
    for tool in ("dbus-daemon", "gdbus", "xlogo", "wmctrl", "xsetroot"):
        if not shutil.which(tool):
            return f"{tool} is not installed"
    if subprocess.run([PYTHON, "-c", "import dbusmock"], capture_output=True).returncode != 0:
        return "python3-dbusmock is not installed"
    return None


class Bus:
    """A private bus with no service folders: nothing is started on demand."""

    def __init__(self, folder, kind, processes):
        os.makedirs(folder, exist_ok=True)
        config = os.path.join(folder, "bus.conf")
        with open(config, "w") as f:
            f.write(BUS_CONFIG.format(kind=kind, folder=folder))
        daemon = subprocess.Popen(["dbus-daemon", "--config-file=" + config, "--nofork",
                                   "--print-address=1"], stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True)
        processes.append(daemon)
        self.address = daemon.stdout.readline().strip()
        self.processes = processes

    def call(self, name, path, method, *args):
        return subprocess.run(["gdbus", "call", "--address", self.address, "--dest", name,
                               "--object-path", path, "--method", method, *args],
                              check=True, capture_output=True, text=True).stdout

    def has(self, name):
        out = self.call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                        "org.freedesktop.DBus.NameHasOwner", name)
        return "true" in out

    def mock(self, name, system, *args, log=None):
        env = dict(os.environ)
        env["DBUS_SYSTEM_BUS_ADDRESS" if system else "DBUS_SESSION_BUS_ADDRESS"] = self.address
        process = subprocess.Popen([PYTHON, "-m", "dbusmock"] + (["--system"] if system else [])
                                   + list(args), env=env, stdout=subprocess.DEVNULL,
                                   stderr=open(log, "w") if log else subprocess.DEVNULL)
        self.processes.append(process)
        xsession.wait_until(lambda: self.has(name), 20, name + " on its bus")


def main():
    app, artifacts = sys.argv[1], sys.argv[2]
    why_not = usable()
    if why_not:
        print("skipped:", why_not)
        return 77
    os.makedirs(artifacts, exist_ok=True)
    folder = xsession.temporary_folder("pause-app")
    processes = []
    try:
        system = Bus(os.path.join(folder, "system"), "system", processes)
        session = Bus(os.path.join(folder, "session"), "session", processes)
        system.mock(LOGIND, True, "--template", "logind", log=os.path.join(folder, "logind.log"))
        system.call(LOGIND, LOGIND_OBJECT, MOCK + ".AddSession", "c1", "seat0", "1000", "user",
                    "true")
        system.call(LOGIND, LOGIND_OBJECT, MOCK + ".AddMethod", "org.freedesktop.login1.Manager",
                    "GetSessionByPID", "u", "o", f"ret = '{SESSION_OBJECT}'")
        system.mock(UPOWER, True, "--template", "upower", "--parameters", '{"OnBattery": false}')
        session.mock("org.freedesktop.Notifications", False, "--template", "notification_daemon",
                     "--parameters", '{"capabilities": "body actions"}')
        env, data = user_home(folder, DBUS_SYSTEM_BUS_ADDRESS=system.address,
                              DBUS_SESSION_BUS_ADDRESS=session.address,
                              LUMEIRA_AUDIO_SINK="fakesink")
        with xsession.XSession(folder) as x:
            x.monitors(("DUMMY0", "1920x1080", 0, 0, True), ("DUMMY1", "1280x1024", 1920, 0, False))
            x.run("xsetroot", "-solid", "#%02x%02x%02x" % ROOT_COLOUR)
            x.start_openbox()
            with open(os.path.join(data, "settings.json"), "w") as f:
                json.dump({"onboarded": True, "pauseOnBattery": True}, f)
            run_app(x, app, env, data, artifacts, "pause-app",
                    lambda out: drawing_scenario(x, out, system, artifacts))
            # Switched off, with a mute that runs out 3 s after the start.
            mute_end = int(time.time() * 1000) + 3000
            with open(os.path.join(data, "settings.json"), "w") as f:
                json.dump({"onboarded": True, "showsWallpaper": False, "muteUntilMs": mute_end}, f)
            os.remove(os.path.join(data, "lumeira.log"))
            run_app(x, app, env, data, artifacts, "pause-app-off",
                    lambda out: off_scenario(x, out, data, mute_end, artifacts))
    finally:
        for process in reversed(processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
    return outcome()


def run_app(x, app, env, data, artifacts, name, scenario):
    process = x.start([app], name + ".out", **env)
    out = Output(os.path.join(data, "lumeira.log"), LOG_LINE)
    try:
        scenario(out)
        process.send_signal(signal.SIGTERM)
        try:
            code = process.wait(20)
        except subprocess.TimeoutExpired:
            code = None
        check(code == 0, f"{name}: exit code after SIGTERM: {code}")
    finally:
        if process.poll() is None:
            process.kill()
        log = os.path.join(data, "lumeira.log")
        if os.path.exists(log):
            shutil.copy(log, os.path.join(artifacts, name + ".log"))


def skies(out):
    """The labels of the two sky windows by screen index, once both are drawing."""
    labels = {}
    deadline = time.monotonic() + 90
    while len(labels) < 2 and time.monotonic() < deadline:
        for _, text in out.lines():
            m = re.match(r"^(sky-\d+-(\d))+: drawing$", text)
            if m:
                labels[int(m.group(2))] = m.group(1)
        time.sleep(0.1)
    check(sorted(labels) == [0, 1], f"sky windows told to draw: {labels}")
    return labels[0], labels[1]


def said(out, mark):
    return [text for _, text in out.lines()[mark:]]


def settle(out, seconds=1.5):
    """Gives stray evaluations a moment, then answers the index to read from."""
    time.sleep(seconds)
    return out.count()


def drawing_scenario(x, out, system, artifacts):
    left, right = skies(out)
    out.wait(r"prayer notifications scheduled$", seconds=60)

    # A window made fullscreen on the second monitor: only that screen's sky pauses.
    logo = subprocess.Popen(["xlogo", "-geometry", "400x300+2200+200"], env=x.env())
    x.processes.append(logo)
    xsession.wait_until(lambda: x.visible_named("xlogo"), 10, "xlogo")
    window = x.visible_named("xlogo")[0]
    x.run("xdotool", "windowactivate", "--sync", str(window))
    mark = settle(out, 1)
    x.run("wmctrl", "-i", "-r", str(window), "-b", "add,fullscreen")
    out.wait(rf"^{right}: paused$", mark, seconds=10)
    time.sleep(1)
    check(not any(t.startswith(left) for t in said(out, mark)),
          f"the primary screen changed too: {said(out, mark)}")
    mark = out.count()
    x.run("wmctrl", "-i", "-r", str(window), "-b", "remove,fullscreen")
    out.wait(rf"^{right}: drawing$", mark, seconds=10)

    # Maximised counts; minimised covers nothing.
    mark = out.count()
    x.run("wmctrl", "-i", "-r", str(window), "-b", "add,maximized_vert,maximized_horz")
    out.wait(rf"^{right}: paused$", mark, seconds=10)
    mark = out.count()
    x.run("xdotool", "windowminimize", "--sync", str(window))
    out.wait(rf"^{right}: drawing$", mark, seconds=10)

    # Clicking the desktop (the sky window, or the root behind it) pauses nothing.
    mark = out.count()
    x.run("xdotool", "mousemove", "900", "500", "click", "1")
    x.run("xdotool", "mousemove", "2500", "600", "click", "1")
    time.sleep(2)
    check(not any(t.endswith(": paused") for t in said(out, mark)),
          f"a click on the desktop paused: {said(out, mark)}")
    logo.terminate()

    # Sleep and the lock pause every sky without hiding it; waking reschedules.
    for what, start, end in (
            ("sleep", lambda: system.call(LOGIND, LOGIND_OBJECT, MOCK + ".EmitSignal",
                                          "org.freedesktop.login1.Manager", "PrepareForSleep",
                                          "b", "[<true>]"),
             lambda: system.call(LOGIND, LOGIND_OBJECT, MOCK + ".EmitSignal",
                                 "org.freedesktop.login1.Manager", "PrepareForSleep", "b",
                                 "[<false>]")),
            ("lock", lambda: system.call(LOGIND, SESSION_OBJECT, "org.freedesktop.login1.Session.Lock"),
             lambda: system.call(LOGIND, SESSION_OBJECT, "org.freedesktop.login1.Session.Unlock"))):
        mark = out.count()
        start()
        out.wait(r"^desktop says: Pause$", mark, seconds=10)
        for label in (left, right):
            out.wait(rf"^{label}: paused$", mark, seconds=10)
        check(len(x.visible_named("Lumeira sky")) == 2, f"{what}: a sky was hidden")
        mark = out.count()
        end()
        out.wait(r"^desktop says: Resume$", mark, seconds=10)
        for label in (left, right):
            out.wait(rf"^{label}: drawing$", mark, seconds=10)
        out.wait(r"prayer notifications scheduled$", mark, seconds=10)

    # On battery with the rule on: hidden, and the root's own picture shows.
    mark = out.count()
    system.call(UPOWER, UPOWER_OBJECT, MOCK + ".UpdateProperties", UPOWER, "{'OnBattery': <true>}")
    out.wait(r"^desktop says: Power$", mark, seconds=10)
    for label in (left, right):
        out.wait(rf"^{label}: hidden$", mark, seconds=10)
    xsession.wait_until(lambda: not x.visible_named("Lumeira sky"), 10, "the skies to hide")
    shot = os.path.join(artifacts, "pause-on-battery.png")
    x.screenshot(shot)
    for px, py in ((960, 540), (2560, 500)):
        check(pixel(shot, px, py) == "srgb(%d,%d,%d)" % ROOT_COLOUR,
              f"on battery the desktop's own picture shows at {px},{py}: {pixel(shot, px, py)}")
    mark = out.count()
    system.call(UPOWER, UPOWER_OBJECT, MOCK + ".UpdateProperties", UPOWER, "{'OnBattery': <false>}")
    for label in (left, right):
        out.wait(rf"^{label}: drawing$", mark, seconds=10)
    xsession.wait_until(lambda: len(x.visible_named("Lumeira sky")) == 2, 10, "the skies to show")

    # A dock with a strut: the work area changes and the screens are placed again.
    mark = out.count()
    dock = subprocess.Popen(["xlogo", "-title", "dock", "-geometry", "1920x40+0+1040"],
                            env=x.env())
    x.processes.append(dock)
    xsession.wait_until(lambda: x.visible_named("dock"), 10, "the dock")
    x.run("xprop", "-id", str(x.visible_named("dock")[0]), "-f", "_NET_WM_STRUT_PARTIAL", "32c",
          "-set", "_NET_WM_STRUT_PARTIAL", "0,0,0,40,0,0,0,0,0,0,0,1919")
    out.wait(r"^desktop says: ScreensChanged$", mark, seconds=15)
    out.wait(r"^wallpaper layer: ", mark, seconds=15)
    dock.terminate()

    # Another window manager replaces openbox: one restart, one placement 1.5 s later.
    time.sleep(2)
    mark = out.count()
    x.start(["openbox", "--replace", "--sm-disable"], "openbox-again.log")
    _, said_at, _ = out.wait(r"^desktop says: ExplorerRestarted$", mark, seconds=15)
    _, placed_at, _ = out.wait(r"^wallpaper layer: ", mark, seconds=15)
    check(1 <= placed_at - said_at <= 3, f"placed {placed_at - said_at} s after the restart")
    time.sleep(3)
    after = said(out, mark)
    check(after.count("desktop says: ExplorerRestarted") == 1, f"restart lines: {after}")
    check(sum(t.startswith("wallpaper layer:") for t in after) == 1, f"placements: {after}")
    check_windows(x, [(0, 0, 1920, 1080), (1920, 0, 1280, 1024)], "after the new window manager")


def off_scenario(x, out, data, mute_end, artifacts):
    left, right = 0, 1
    for index in (left, right):
        out.wait(rf"^sky-\d+-{index}: hidden$", seconds=90)
    out.wait(r"prayer notifications scheduled$", seconds=60)
    xsession.wait_until(lambda: not x.visible_named("Lumeira sky"), 10, "the skies to hide")
    x.screenshot(os.path.join(artifacts, "pause-switched-off.png"))

    def mute():
        with open(os.path.join(data, "settings.json")) as f:
            return json.load(f).get("muteUntilMs")
    check(mute() == mute_end, f"the mute at the start: {mute()}")
    deadline = mute_end / 1000 + 63
    while mute() is not None and time.time() < deadline:
        time.sleep(0.5)
    check(mute() is None, "the mute was not cleared within 63 s of its end")


if __name__ == "__main__":
    sys.exit(main())
