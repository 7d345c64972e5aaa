"""The flyout with the real application under a Wayland compositor with layer-shell (headless
sway), clicked through its StatusNotifierItem on a private session bus as a panel would
(Activate with the click's point; no watcher is needed for the call):

- a click near the bottom right shows the flyout on the overlay layer in that corner, 12
  pixels from the output's right and bottom edges (a screenshot has its pixels there and the
  background just outside them);
- it stays on screen (the headless seat has no keyboard to lose), and a second click hides
  it: the screenshot shows the background there again;
- a click near the bottom left shows it in that corner instead;
- what it asks of the compositor (the client's protocol log, WAYLAND_DEBUG): one surface on
  the overlay layer that takes the keyboard on demand, anchored to the right and bottom
  edges and then to the left and bottom ones, 12 pixels in.

The sky is switched off, so the background is sway's own plain one.

    flyout_wayland_test.py LUMEIRA ARTIFACTS

Exit code 77 means this machine cannot run the test."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import waysession  # noqa: E402
from pause_app_test import Bus  # noqa: E402
from session import user_home  # noqa: E402
from wallpaper_layer_test import Output, check, failures, pixel  # noqa: E402

LOG_LINE = re.compile(r"^(\d+) (.*)$")
WIDTH, HEIGHT = 1920, 1080  # waysession's output
FLYOUT_WIDTH, MARGIN = 360, 12
ITEM = "org.kde.StatusNotifierItem"
# zwlr_layer_shell_v1 and zwlr_layer_surface_v1 values.
OVERLAY, ON_DEMAND = 3, 2
TOP, BOTTOM, LEFT, RIGHT = 1, 2, 4, 8


def usable():
    why = waysession.usable()
    if why:
        return why
    for tool in ("dbus-daemon", "gdbus", "convert"):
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
    folder = tempfile.mkdtemp(prefix="flyout-wayland-")
    processes = []
    try:
        bus = Bus(os.path.join(folder, "bus"), "session", processes)
        env, data = user_home(os.path.join(folder, "user"),
                              {"onboarded": True, "showsWallpaper": False},
                              DBUS_SESSION_BUS_ADDRESS=bus.address,
                              LUMEIRA_AUDIO_SINK="fakesink", WAYLAND_DEBUG="1")
        with waysession.WaylandSession(folder) as w:
            process = w.start([app], "lumeira.out", **env)
            out = Output(os.path.join(data, "lumeira.log"), LOG_LINE)
            try:
                scenario(w, bus, process, out, artifacts)
                check_requests(os.path.join(folder, "lumeira.out"))
            finally:
                if process.poll() is None:
                    process.kill()
                    process.wait()
                log = os.path.join(data, "lumeira.log")
                if os.path.exists(log):
                    shutil.copy(log, os.path.join(artifacts, "flyout-wayland.log"))
    finally:
        for process in processes:
            process.kill()
            process.wait()
        shutil.rmtree(folder, ignore_errors=True)
    if failures:
        print(f"{len(failures)} failures")
        return 1
    print("all checks passed")
    return 0


class Screen:
    """One screenshot of the output, read a pixel at a time."""

    def __init__(self, w, path):
        w.screenshot(path)
        self.path = path
        self.background = pixel(path, WIDTH // 2, 20)

    def at(self, x, y):
        return pixel(self.path, x, y)

    def covered(self, x, y):
        return self.at(x, y) != self.background


def flyout_edges(screen, right):
    """The flyout's outer columns and bottom row on a screenshot, when it is in the bottom
    corner on the `right` (or left): the x of its edge column against the output's edge, the
    x of the column just outside it, and the same for its bottom row."""
    inner_x = WIDTH - MARGIN - 1 if right else MARGIN
    outer_x = WIDTH - MARGIN if right else MARGIN - 1
    return inner_x, outer_x, HEIGHT - MARGIN - 1, HEIGHT - MARGIN


def shown_in_corner(screen, right):
    inner_x, outer_x, inner_y, outer_y = flyout_edges(screen, right)
    middle_x = WIDTH - MARGIN - FLYOUT_WIDTH // 2 if right else MARGIN + FLYOUT_WIDTH // 2
    middle_y = HEIGHT - MARGIN - 100
    return (screen.covered(inner_x, middle_y) and not screen.covered(outer_x, middle_y) and
            screen.covered(middle_x, inner_y) and not screen.covered(middle_x, outer_y))


def anywhere_in_corner(screen, right):
    """Whether any of a few points well inside the corner's flyout is drawn over."""
    middle_x = WIDTH - MARGIN - FLYOUT_WIDTH // 2 if right else MARGIN + FLYOUT_WIDTH // 2
    return any(screen.covered(middle_x + dx, HEIGHT - MARGIN - dy)
               for dx in (-150, 0, 150) for dy in (20, 150, 300))


def wait_screen(w, path, condition, seconds, what):
    """Screenshots until `condition` holds of one; that one."""
    deadline = time.monotonic() + seconds
    while True:
        screen = Screen(w, path)
        if condition(screen):
            return screen
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}; last screenshot {path}")
        time.sleep(0.2)


def scenario(w, bus, process, out, artifacts):
    out.wait(r"^Lumeira \d+\.\d+\.\d+ starting$", seconds=60)
    item = f"{ITEM}-{process.pid}-1"
    deadline = time.monotonic() + 30
    while not bus.has(item) and time.monotonic() < deadline:
        time.sleep(0.1)
    check(bus.has(item), f"the tray icon's item {item} is not on the bus")

    def click(x, y):
        bus.call(item, "/StatusNotifierItem", f"{ITEM}.Activate", str(x), str(y))

    shot = os.path.join(artifacts, "flyout-wayland.png")
    before = Screen(w, os.path.join(artifacts, "flyout-wayland-before.png"))
    check(not anywhere_in_corner(before, True) and not anywhere_in_corner(before, False),
          "something is drawn in the corners before any click")

    # Bottom right. The first showing waits for the flyout page, which software GL draws.
    click(WIDTH - 20, HEIGHT - 10)
    screen = wait_screen(w, shot, lambda s: shown_in_corner(s, True), 90,
                         "the flyout in the bottom right corner")
    check(not anywhere_in_corner(screen, False), "the flyout also shows on the left")

    # Nothing on the seat takes it away: it is still there a little later.
    time.sleep(1.5)
    check(shown_in_corner(Screen(w, shot), True), "the flyout went away by itself")

    # A second click hides it.
    click(WIDTH - 20, HEIGHT - 10)
    wait_screen(w, os.path.join(artifacts, "flyout-wayland-hidden.png"),
                lambda s: not anywhere_in_corner(s, True), 20, "the flyout to hide")

    # Bottom left, where that click's point is.
    click(30, HEIGHT - 10)
    screen = wait_screen(w, os.path.join(artifacts, "flyout-wayland-left.png"),
                         lambda s: shown_in_corner(s, False), 30,
                         "the flyout in the bottom left corner")
    check(not anywhere_in_corner(screen, True), "the flyout also shows on the right")
    click(30, HEIGHT - 10)
    wait_screen(w, os.path.join(artifacts, "flyout-wayland-hidden.png"),
                lambda s: not anywhere_in_corner(s, False), 20, "the flyout to hide again")


def flyout_requests(protocol_log):
    """What the client asked of the flyout's layer surfaces, in order: (request, arguments),
    a surface made ("get_layer_surface", its layer) included. The surface is made anew each
    time the flyout is shown, and ids are reused, so each request goes to the surface its
    object held last."""
    made = re.compile(r"-> zwlr_layer_shell_v1@\d+\.get_layer_surface\(new id "
                      r'zwlr_layer_surface_v1@(\d+), wl_surface@\d+, [^,]+, (\d+), "([^"]*)"\)')
    request = re.compile(r"-> zwlr_layer_surface_v1@(\d+)\.(\w+)\(([^)]*)\)")
    names, out = {}, []
    with open(protocol_log, errors="replace") as f:
        for line in f:
            if m := made.search(line):
                names[m.group(1)] = m.group(3)
                if m.group(3) == "lumeira-flyout":
                    out.append(("get_layer_surface", m.group(2)))
            elif (m := request.search(line)) and names.get(m.group(1)) == "lumeira-flyout":
                out.append((m.group(2), m.group(3)))
    return out


def check_requests(protocol_log):
    requests = flyout_requests(protocol_log)
    of = lambda name: [args for request, args in requests if request == name]  # noqa: E731
    layers = of("get_layer_surface")
    check(layers and all(int(layer) == OVERLAY for layer in layers),
          f"the flyout's layers, each time it was made: {layers}")
    keyboard = of("set_keyboard_interactivity")
    check(keyboard and all(int(mode) == ON_DEMAND for mode in keyboard),
          f"the flyout's keyboard interactivity: {keyboard}")
    anchors = [int(a) for a in of("set_anchor")]
    check(RIGHT | BOTTOM in anchors and anchors[-1] == LEFT | BOTTOM,
          f"the flyout's anchors, in order: {anchors}")
    margins = of("set_margin")  # top, right, bottom, left
    check("0, 12, 12, 0" in margins and margins[-1] == "0, 0, 12, 12",
          f"the flyout's margins, in order: {margins}")


if __name__ == "__main__":
    sys.exit(main())
