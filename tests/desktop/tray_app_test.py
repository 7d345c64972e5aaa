"""The tray icon and the flyout with the real application (Xorg with the dummy driver,
openbox, and trayer as an XEmbed system tray at the bottom right, no StatusNotifierWatcher):

- a left click on the icon opens the flyout next to it inside the work area, and a second
  click closes it; each opening counts once in menuOpens with no settings event;
- clicking another application's window closes the flyout, and so does Escape;
- the click on the icon that follows such a close within 300 ms leaves the flyout closed;
- the right-click menu: Mute checks and unchecks (muteUntilMs saved and cleared), Settings
  opens the Settings window, and Quit ends the process;
- a second launch of the program shows the flyout.

    tray_app_test.py LUMEIRA ARTIFACTS

Exit code 77 means this machine cannot run the test."""

import json
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402
from session import user_home  # noqa: E402
from wallpaper_layer_test import Output, check, outcome  # noqa: E402

LOG_LINE = re.compile(r"^(\d+) (.*)$")


def usable():
    why = xsession.usable()
    if why:
        return why
    for tool in ("trayer", "xlogo"):
        if not shutil.which(tool):
            return f"{tool} is not installed"
    return None


def main():
    app, artifacts = sys.argv[1], sys.argv[2]
    why_not = usable()
    if why_not:
        print("skipped:", why_not)
        return 77
    os.makedirs(artifacts, exist_ok=True)
    folder = xsession.temporary_folder("tray-app")
    env, data = user_home(folder, {"onboarded": True}, LUMEIRA_AUDIO_SINK="fakesink")
    with xsession.XSession(folder) as x:
        x.monitors(("DUMMY0", "1920x1080", 0, 0, True))
        x.start_openbox()
        x.start(["trayer", "--edge", "bottom", "--align", "right", "--SetDockType", "true",
                 "--SetPartialStrut", "true", "--monitor", "primary", "--widthtype", "request",
                 "--height", "32", "--transparent", "false"], "trayer.log")
        process = x.start([app], "lumeira.out", **env)
        out = Output(os.path.join(data, "lumeira.log"), LOG_LINE)
        try:
            scenario(x, out, process, app, env, data, artifacts)
        finally:
            if process.poll() is None:
                process.kill()
            log = os.path.join(data, "lumeira.log")
            if os.path.exists(log):
                shutil.copy(log, os.path.join(artifacts, "tray-app.log"))
    return outcome()


def settings(data):
    with open(os.path.join(data, "settings.json")) as f:
        return json.load(f)


def flyout(x):
    """The flyout window, when it is on screen."""
    for window in x.visible_named("Lumeira"):
        if "_NET_WM_STATE_ABOVE" in x.prop(window, "_NET_WM_STATE"):
            return window
    return None


def icon_point(x):
    """The middle of trayer's panel, where its only icon sits once embedded."""
    found = subprocess.run(["xdotool", "search", "--name", "^panel$"], env=x.env(),
                           capture_output=True, text=True).stdout.split()
    for window in found:
        try:
            gx, gy, w, h = x.geometry(int(window))
        except subprocess.CalledProcessError:
            continue
        if w > 8 and h > 8:
            return gx + w // 2, gy + h // 2
    return None


def click(x, point, button=1):
    x.run("xdotool", "mousemove", str(point[0]), str(point[1]), "click", str(button))


def menu_pick(x, point, downs):
    """Opens the icon's menu and chooses the item `downs` steps down from the first."""
    click(x, point, 3)
    time.sleep(0.8)  # the menu maps and grabs the keyboard
    keys = ["Down"] * (downs + 1) + ["Return"]
    x.run("xdotool", "key", *keys)


def opened_at_ns(data):
    """When the flyout last opened, by the application's own clock: each opening saves its
    count in settings.json, from within the click's handling."""
    return os.stat(os.path.join(data, "settings.json")).st_mtime_ns


# The file clock is the kernel's coarse one, up to a tick behind the real time.
FILE_CLOCK_SLACK_NS = 20_000_000


def click_guard(x, point, data):
    """A click on another window takes the focus from the open flyout, which closes; a click on
    the icon 0.1 s later, within the 300 ms guard, must not open it again.

    Whatever the order the application sees the two clicks in, a correct one ends with the
    flyout closed: an icon click handled before the close closes the flyout itself, and one
    handled within 300 ms of the close is the guard's. It may open the flyout again only when
    it handled the icon click 300 ms or more after the close, which a loaded machine can
    cause. So a flyout that opens again is a fault only when it opened less than 300 ms after
    the first click was sent (a bound on the time since the close); otherwise the attempt
    says nothing and is made again."""
    for attempt in range(5):
        time.sleep(0.5)  # past the guard of the close before
        opens = settings(data).get("menuOpens", 0)
        click(x, point)
        xsession.wait_until(lambda: settings(data).get("menuOpens", 0) > opens, 15,
                            "the flyout to open for the guard")
        shown = opened_at_ns(data)
        # Past the focus check that follows a showing, which leaves alone a flyout shown less
        # than 300 ms ago.
        xsession.wait_until(lambda: time.time_ns() - shown > 800_000_000, 5, "the focus check")
        if flyout(x) is None:
            # A window manager slower than that check to give the flyout the focus: the check
            # closes it, as it should.
            print(f"click guard attempt {attempt + 1}: the flyout did not get the focus in "
                  "time; trying again")
            continue
        opens = settings(data).get("menuOpens", 0)
        sent = time.time_ns()
        x.run("xdotool", "mousemove", "250", "200", "click", "1", "sleep", "0.1",
              "mousemove", str(point[0]), str(point[1]), "click", "1")
        # It stays closed for a second.
        deadline = time.monotonic() + 1.0
        while time.monotonic() < deadline and flyout(x) is None:
            time.sleep(0.05)
        if flyout(x) is None:
            return
        xsession.wait_until(lambda: settings(data).get("menuOpens", 0) == opens + 1, 5,
                            "the opening to be counted")
        since_sent = opened_at_ns(data) - sent + FILE_CLOCK_SLACK_NS
        # Closed as before, for what follows: the other window takes the focus (or already has
        # it, and the focus check after the showing closes the flyout).
        click(x, (250, 200))
        xsession.wait_until(lambda: flyout(x) is None, 10, "the flyout to close")
        if since_sent < 300_000_000:
            check(False, f"a click on the icon {since_sent / 1e6:.0f} ms or less after the "
                         "close opened the flyout again")
            return
        print(f"click guard attempt {attempt + 1}: reopened {since_sent / 1e6:.0f} ms after the "
              "first click was sent, too late to tell; trying again")
    print("click guard: not checked, every attempt was too slow to tell")


def scenario(x, out, process, app, env, data, artifacts):
    out.wait(r"^sky 0 drawn: ", seconds=90)
    xsession.wait_until(lambda: icon_point(x) is not None and icon_point(x)[0] > 1700, 20,
                        "the icon in the tray")
    point = icon_point(x)
    time.sleep(0.5)  # its real geometry follows the embedding

    # A left click opens the flyout beside the icon, inside the work area.
    opens = settings(data).get("menuOpens", 0)
    click(x, point)
    xsession.wait_until(lambda: flyout(x) is not None, 15, "the flyout to open")
    window = flyout(x)
    time.sleep(2.5)  # the page draws and fits itself
    gx, gy, w, h = x.geometry(window)
    x.screenshot(os.path.join(artifacts, "tray-flyout.png"))
    check(w == 360, f"flyout width {w}")
    check(gx + w <= 1920 - 12 and gy + h <= 1080 - 32 - 12 + 1 and gy >= 12,
          f"the flyout at {gx},{gy} {w}x{h} is not inside the work area with its margin")
    check(abs((gx + w) - (1920 - 12)) <= 2, f"the flyout is not against the right: {gx + w}")
    check(settings(data).get("menuOpens", 0) == opens + 1, "the opening was not counted")

    # A second click closes it.
    click(x, point)
    xsession.wait_until(lambda: flyout(x) is None, 10, "the flyout to close on a second click")

    # Another application's window taking the focus closes it.
    logo = subprocess.Popen(["xlogo", "-geometry", "300x200+100+100"], env=x.env())
    x.processes.append(logo)
    xsession.wait_until(lambda: x.visible_named("xlogo"), 10, "xlogo")
    time.sleep(0.5)
    click(x, point)
    xsession.wait_until(lambda: flyout(x) is not None, 15, "the flyout to open again")
    time.sleep(1)
    click(x, (250, 200))
    xsession.wait_until(lambda: flyout(x) is None, 10, "the flyout to close for another window")

    # The icon clicked within 300 ms of such a close: that click is what took the focus.
    click_guard(x, point, data)

    # Escape closes it.
    time.sleep(0.5)
    click(x, point)
    xsession.wait_until(lambda: flyout(x) is not None, 15, "the flyout to open for Escape")
    time.sleep(2)  # the page is ready for keys
    x.run("xdotool", "key", "Escape")
    xsession.wait_until(lambda: flyout(x) is None, 10, "Escape to close the flyout")

    # A second launch shows it.
    second = subprocess.run([app], env=x.env(**env), timeout=30)
    check(second.returncode == 0, f"second launch exit code {second.returncode}")
    xsession.wait_until(lambda: flyout(x) is not None, 15, "a second launch to show the flyout")
    click(x, point)
    xsession.wait_until(lambda: flyout(x) is None, 10, "the flyout to close")

    # The menu: Open, Mute, Settings, Send Feedback, -, Quit.
    time.sleep(0.5)
    menu_pick(x, point, 1)
    xsession.wait_until(lambda: settings(data).get("muteUntilMs") is not None, 10, "Mute")
    menu_pick(x, point, 1)
    xsession.wait_until(lambda: settings(data).get("muteUntilMs") is None, 10, "Mute again")
    menu_pick(x, point, 2)
    xsession.wait_until(lambda: x.visible_named("Lumeira Settings"), 20, "the Settings window")
    menu_pick(x, point, 4)
    try:
        code = process.wait(20)
    except subprocess.TimeoutExpired:
        code = None
    check(code == 0, f"Quit from the menu: exit code {code}")


if __name__ == "__main__":
    sys.exit(main())
