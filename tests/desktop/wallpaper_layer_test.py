"""The wallpaper layer on a real X server with two monitors and a window manager: one desktop
window per monitor covering it exactly, beneath every other window and out of the window
manager's hands, the placement log lines, the place records the pages read, the sky watch
placing again after a window is unmapped or destroyed from outside, and one placement after a
burst of layout changes.

    wallpaper_layer_test.py RUNNER ARTIFACTS [--watch-ms N]

RUNNER prints "<seconds> log: <line>", "<seconds> monitors changed" and
"<seconds> page <label> <record>" lines (tests/desktop/sky_probe.cpp). Exit code 77 means
this machine cannot run the test."""

import json
import os
import re
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402

NIGHT = "srgb(16,22,38)"  # #101626
LINE = re.compile(r"^(\d+\.\d+) (.*)$")


class Output:
    """The runner's output as it grows."""

    def __init__(self, path, line=LINE):
        self.path = path
        self.line = line

    def lines(self):
        if not os.path.exists(self.path):
            return []
        with open(self.path, errors="replace") as f:
            found = []
            for raw in f.read().splitlines():
                m = self.line.match(raw)
                if m:
                    found.append((float(m.group(1)), m.group(2)))
            return found

    def count(self):
        return len(self.lines())

    def wait(self, pattern, after=0, seconds=30):
        """The first line from index `after` on that matches `pattern`: (index, time, text)."""
        deadline = time.monotonic() + seconds
        rx = re.compile(pattern)
        while time.monotonic() < deadline:
            for i, (t, text) in enumerate(self.lines()):
                if i >= after and rx.search(text):
                    return i, t, text
            time.sleep(0.05)
        raise AssertionError(f"no line matching {pattern!r} after line {after}:\n" +
                             "\n".join(text for _, text in self.lines()[after:]))

    def pages(self, generation, count, after=0):
        """The place records of one generation's pages, by index."""
        records = {}
        for i in range(count):
            _, _, text = self.wait(rf"^page sky-{generation}-{i} ", after)
            records[i] = json.loads(text.split(" ", 2)[2])
        return records


failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message)


def outcome():
    """A test's exit code from its checks, the failures listed once more at the end."""
    if failures:
        print(f"{len(failures)} failures")
        for f in failures:
            print(" -", f)
        return 1
    print("all checks passed")
    return 0


def pixel(path, x, y):
    return subprocess.run(["convert", path, "-format", f"%[pixel:p{{{x},{y}}}]", "info:"],
                          capture_output=True, text=True).stdout.strip()


PLACED = re.compile(r"^log: sky (\d+): (\d+)x(\d+) at (-?\d+),(-?\d+) \(scale 1\)$")


def placed(out, after, count):
    """The rectangles of one placement's screens by index, from its log lines."""
    rects = {}
    for _, text in out.lines()[after:]:
        m = PLACED.match(text)
        if m and int(m.group(1)) not in rects:
            i, w, h, px, py = map(int, m.groups())
            rects[i] = (px, py, w, h)
    check(sorted(rects) == list(range(count)), f"placed screens {rects}")
    return rects


def check_records(out, rects, primary, after, what):
    """Each page's record: its index, primary only on the primary monitor, and (with no
    panels) a safe area as large as its monitor. The generation is the first one whose pages
    report after line `after`."""
    _, _, text = out.wait(r"^page sky-\d+-\d+ ", after)
    generation = int(text.split()[1].split("-")[1])
    records = out.pages(generation, len(rects), after)
    for i, record in records.items():
        _, _, w, h = rects[i]
        expected = {"index": i, "primary": rects[i] == primary,
                    "safeArea": {"x": 0, "y": 0, "width": w, "height": h}}
        check(record == expected, f"{what}: record of screen {i} is {record}, not {expected}")


def root_children(x):
    """The root's children from the bottom of the stacking order up (xwininfo lists them from
    the top down)."""
    tree = x.run("xwininfo", "-root", "-children")
    return [int(m.group(1), 16) for m in re.finditer(r"^\s+(0x[0-9a-f]+) ", tree, re.M)][::-1]


def check_windows(x, expected, what, seconds=10):
    # The windows may take a moment to settle after they are placed: wait for the screen to
    # show what is expected, then look closely.
    deadline = time.monotonic() + seconds
    while True:
        windows = x.windows_named("Lumeira sky")
        geometries = sorted(x.geometry(w) for w in windows)
        if geometries == sorted(expected) or time.monotonic() > deadline:
            break
        time.sleep(0.1)
    check(geometries == sorted(expected), f"{what}: windows cover {geometries}, not {expected}")
    # Out of the window manager's hands (its frame would take the desktop's clicks), and
    # beneath every other window.
    check(set(root_children(x)[:len(windows)]) == set(windows),
          f"{what}: the sky windows are not the lowest of the root's children")
    for w in windows:
        check("Override Redirect State: yes" in x.run("xwininfo", "-id", str(w)),
              f"{what}: window {w} is left to the window manager")
        check("_NET_WM_WINDOW_TYPE_DESKTOP" in x.prop(w, "_NET_WM_WINDOW_TYPE"),
              f"{what}: window {w} is not of the desktop type")
        state = x.prop(w, "_NET_WM_STATE")
        for flag in ("_NET_WM_STATE_BELOW", "_NET_WM_STATE_SKIP_TASKBAR",
                     "_NET_WM_STATE_SKIP_PAGER"):
            check(flag in state, f"{what}: window {w} lacks {flag}: {state.strip()}")
        check("4294967295" in x.prop(w, "_NET_WM_DESKTOP"),
              f"{what}: window {w} is not on every workspace")
        check("accepts input or input focus: False" in x.prop(w, "WM_HINTS"),
              f"{what}: window {w} would take the focus")
    return windows


def main():
    runner, artifacts = sys.argv[1], sys.argv[2]
    watch_ms = sys.argv[sys.argv.index("--watch-ms") + 1] if "--watch-ms" in sys.argv else "60000"
    why_not = xsession.usable()
    if why_not:
        print("skipped:", why_not)
        return 77
    os.makedirs(artifacts, exist_ok=True)
    folder = xsession.temporary_folder("wallpaper-desktop")
    with xsession.XSession(folder) as x:
        # The second monitor is the primary one, so "primary" cannot come from the order.
        x.monitors(("DUMMY0", "1920x1080", 0, 0, False), ("DUMMY1", "1280x1024", 1920, 0, True))
        x.start_openbox()
        runner_log = "runner.log"
        probe = x.start([runner, "--watch-ms", watch_ms], runner_log,
                        XDG_DATA_HOME=folder, XDG_CACHE_HOME=folder)
        out = Output(os.path.join(folder, runner_log))
        try:
            scenario(x, out, probe, artifacts)
            check(probe.poll() is None, "the runner ended during the test")
        finally:
            with open(os.path.join(folder, runner_log)) as f:
                log_text = f.read()
            with open(os.path.join(artifacts, "wallpaper-desktop.log"), "w") as f:
                f.write(log_text)
    if failures:
        print(f"{len(failures)} failures")
        return 1
    print("all checks passed")
    return 0


def scenario(x, out, probe, artifacts):
    # First placement: the log lines, two desktop windows, the pages' records. GDK lists the
    # primary monitor first, whatever its place.
    left, right = (0, 0, 1920, 1080), (1920, 0, 1280, 1024)
    out.wait(r"^log: sky 1: ", seconds=60)
    texts = [text for _, text in out.lines() if text.startswith("log: ")]
    check(texts[0] == "log: wallpaper layer: desktop (mirrored parent: false)",
          f"first log line: {texts[0]}")
    rects = placed(out, 0, 2)
    check(sorted(rects.values()) == [left, right], f"placed {rects}")
    check_records(out, rects, right, 0, "first placement")
    first = check_windows(x, [left, right], "first placement")
    time.sleep(1)  # let both pages paint before the picture
    shot = os.path.join(artifacts, "wallpaper-two-monitors.png")
    x.screenshot(shot)
    for px, py in ((5, 5), (1914, 1074), (1925, 5), (3195, 1018)):
        check(pixel(shot, px, py) == NIGHT, f"screenshot at {px},{py}: {pixel(shot, px, py)}")

    # A window unmapped by another program: the sky watch places everything again.
    mark = out.count()
    subprocess.run(["xdotool", "windowunmap", str(first[0])], env=x.env(), check=True)
    out.wait(r"^log: sky not in the desktop layer; placing it again$", mark, seconds=90)
    out.wait(r"^log: sky 1: ", mark)
    check_records(out, placed(out, mark, 2), right, mark, "after an unmap")
    second = check_windows(x, [left, right], "after an unmap")

    # A window destroyed by another program: the same.
    mark = out.count()
    x.destroy_window(second[1])
    out.wait(r"^log: sky not in the desktop layer; placing it again$", mark, seconds=90)
    out.wait(r"^log: sky 1: ", mark)
    check_records(out, placed(out, mark, 2), right, mark, "after a destruction")
    check_windows(x, [left, right], "after a destruction")

    # A burst of layout changes: new mode, new primary, a move; one placement after the last.
    mark = out.count()
    x.monitors(("DUMMY1", "1600x900", 1920, 0, False))
    x.monitors(("DUMMY0", "1920x1080", 0, 0, True))
    x.monitors(("DUMMY1", "1600x900", 1920, 100, False))
    moved = (1920, 100, 1600, 900)
    out.wait(r"^log: sky 1: ", mark)
    time.sleep(3)  # longer than the delay: a second placement would have started by now
    after = out.lines()[mark:]
    placements = [t for t, text in after if text.startswith("log: wallpaper layer:")]
    changes = [t for t, text in after if text == "monitors changed" and t < placements[0]]
    check(len(placements) == 1, f"{len(placements)} placements after one burst of changes")
    check(len(changes) >= 3, f"only {len(changes)} monitor changes seen")
    if placements and changes:
        print(f"placement began {placements[0] - changes[-1]:.3f} s after the last of "
              f"{len(changes)} monitor changes")
    rects = placed(out, mark, 2)
    check(sorted(rects.values()) == [left, moved], f"placed after the layout change: {rects}")
    check_records(out, rects, left, mark, "after the layout change")
    check_windows(x, [left, moved], "after the layout change")
    x.screenshot(os.path.join(artifacts, "wallpaper-after-layout-change.png"))

    # The desktop picture restored: every sky hidden on purpose, which the watch leaves alone.
    mark = out.count()
    probe.send_signal(signal.SIGUSR1)
    out.wait(r"^restoring the desktop picture$", mark)
    xsession.wait_until(lambda: not x.visible_named("Lumeira sky"), 10, "the skies to hide")
    time.sleep(5)  # two and a half watch periods
    check(not any("placing it again" in text for _, text in out.lines()[mark:]),
          "the sky watch placed windows that were hidden on purpose")

    # A monitor unplugged: one window left (a placement shows its windows again).
    mark = out.count()
    x.monitors(("DUMMY1", None))
    out.wait(r"^log: sky 0: 1920x1080 at 0,0", mark)
    time.sleep(1.5)
    check(not any(text.startswith("log: sky 1") for _, text in out.lines()[mark:]),
          "a second screen was placed after the monitor was removed")
    check_windows(x, [left], "after a monitor was removed")


if __name__ == "__main__":
    sys.exit(main())
