"""The real application on two monitors (Xorg with the dummy driver, openbox): at start one
sky window per monitor covering it exactly in the desktop layer, the placement lines in
lumeira.log, each wallpaper page drawing with its own place record, the sky on both
monitors in a picture; a window unmapped from outside is placed again by the sky watch
within about a minute; a burst of layout changes gives one placement; Quit (SIGTERM) ends
with code 0 and takes the windows away.

    wallpaper_app_test.py LUMEIRA ARTIFACTS

Exit code 77 means this machine cannot run the test."""

import json
import os
import re
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402
from session import user_home  # noqa: E402
from wallpaper_layer_test import Output, check, check_windows, failures  # noqa: E402

# lumeira.log: whole seconds since the epoch, a space, the text.
LOG_LINE = re.compile(r"^(\d+) (.*)$")
PLACED = re.compile(r"^sky (\d+): (\d+)x(\d+) at (-?\d+),(-?\d+) \(scale 1\)$")


def placed(out, after, count):
    rects = {}
    for _, text in out.lines()[after:]:
        m = PLACED.match(text)
        if m and int(m.group(1)) not in rects:
            i, w, h, x, y = map(int, m.groups())
            rects[i] = (x, y, w, h)
    check(sorted(rects) == list(range(count)), f"placed screens {rects}")
    return rects


def spread(path, x, y, w, h):
    """The standard deviation of a region's pixels: zero for a flat colour."""
    result = subprocess.run(["convert", path, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-format",
                             "%[fx:standard_deviation]", "info:"], capture_output=True, text=True)
    return float(result.stdout.strip() or 0)


def main():
    app, artifacts = sys.argv[1], sys.argv[2]
    why_not = xsession.usable()
    if why_not:
        print("skipped:", why_not)
        return 77
    os.makedirs(artifacts, exist_ok=True)
    folder = xsession.temporary_folder("wallpaper-app")
    # A user who has been welcomed already, in Cairo.
    env, data = user_home(folder, {"onboarded": True})
    with xsession.XSession(folder) as x:
        x.monitors(("DUMMY0", "1920x1080", 0, 0, False), ("DUMMY1", "1280x1024", 1920, 0, True))
        x.start_openbox()
        process = x.start([app], "lumeira.out", **env)
        out = Output(os.path.join(data, "lumeira.log"), LOG_LINE)
        try:
            scenario(x, out, process, artifacts, data)
        finally:
            if process.poll() is None:
                process.kill()
            log = os.path.join(data, "lumeira.log")
            if os.path.exists(log):
                with open(log) as f, open(os.path.join(artifacts, "wallpaper-app.log"), "w") as c:
                    c.write(f.read())
    if failures:
        print(f"{len(failures)} failures")
        return 1
    print("all checks passed")
    return 0


def scenario(x, out, process, artifacts, data):
    left, right = (0, 0, 1920, 1080), (1920, 0, 1280, 1024)
    out.wait(r"^Lumeira \d+\.\d+\.\d+ starting$", seconds=60)
    out.wait(r"^sky 1: ", seconds=60)
    texts = [text for _, text in out.lines()]
    check("wallpaper layer: desktop (mirrored parent: false)" in texts, f"log: {texts}")
    rects = placed(out, 0, 2)
    check(sorted(rects.values()) == [left, right], f"placed {rects}")
    windows = check_windows(x, [left, right], "at start")
    # Each page draws with the index its place record gave it.
    for i in (0, 1):
        out.wait(rf"^sky {i} drawn: ", seconds=90)
    # Only the page that was told it stands on the primary screen keeps the usage baseline.
    def baseline():
        with open(os.path.join(data, "settings.json")) as f:
            return json.load(f).get("reported")
    for _ in range(50):
        if isinstance(baseline(), dict):
            break
        time.sleep(0.2)
    reported = baseline()
    check(isinstance(reported, dict) and reported.get("prayer_times") == "on",
          f"the primary page's baseline: {reported}")
    # A page reports itself drawn once its canvas is painted; on a loaded machine the screen
    # can show it a little later.
    shot = os.path.join(artifacts, "wallpaper-app-two-monitors.png")
    for _ in range(20):
        x.screenshot(shot)
        spreads = {name: spread(shot, *rect) for name, rect in (("left", left), ("right", right))}
        if all(v > 0.01 for v in spreads.values()):
            break
        time.sleep(0.5)
    for name, value in spreads.items():
        check(value > 0.01, f"the {name} monitor shows a flat picture")

    # A window taken off the screen from outside: the sky watch (every minute) places again.
    mark = out.count()
    subprocess.run(["xdotool", "windowunmap", str(windows[0])], env=x.env(), check=True)
    out.wait(r"^sky not in the desktop layer; placing it again$", mark, seconds=75)
    out.wait(r"^sky 1: ", mark)
    check(sorted(placed(out, mark, 2).values()) == [left, right], "placed again")
    check_windows(x, [left, right], "after an unmap")

    # A burst of layout changes: one placement.
    # Requests collapse within the placement delay (0.8 s): on a loaded machine one xrandr
    # call can take longer than that, and the change after such a gap rightly places again.
    mark = out.count()
    done = []
    for layout in (("DUMMY1", "1600x900", 1920, 0, False), ("DUMMY0", "1920x1080", 0, 0, True),
                   ("DUMMY1", "1600x900", 1920, 100, False)):
        x.monitors(layout)
        done.append(time.monotonic())
    gaps = [b - a for a, b in zip(done, done[1:])]
    allowed = 1 + sum(gap > 0.6 for gap in gaps)
    moved = (1920, 100, 1600, 900)
    out.wait(r"^sky 1: ", mark)
    time.sleep(3)
    after = [text for _, text in out.lines()[mark:]]
    count = sum(t.startswith("wallpaper layer:") for t in after)
    check(1 <= count <= allowed,
          f"{count} placements after one burst of changes {[round(g, 2) for g in gaps]} s "
          f"apart: {after}")
    check(sorted(placed(out, mark, 2).values()) == [left, moved], "placed after the change")
    check_windows(x, [left, moved], "after the layout change")

    # Quit: code 0, no sky left.
    process.send_signal(signal.SIGTERM)
    try:
        code = process.wait(20)
    except subprocess.TimeoutExpired:
        code = None
    check(code == 0, f"exit code after SIGTERM: {code}")
    check(x.windows_named("Lumeira sky") == [], "sky windows left after Quit")


if __name__ == "__main__":
    sys.exit(main())
