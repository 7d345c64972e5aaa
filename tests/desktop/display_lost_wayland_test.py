"""The whole application under a Wayland compositor (headless sway) that goes away: the
application ends with code 1, as GDK decides, and lumeira.log says the display was lost.
(The same on X11 is part of tests/native/e2e_shell.sh.)

    display_lost_wayland_test.py LUMEIRA ARTIFACTS

Exit code 77 means this machine cannot run the test."""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import waysession  # noqa: E402
from wallpaper_layer_test import Output, check, failures  # noqa: E402

# lumeira.log: whole seconds since the epoch, a space, the text.
LOG_LINE = re.compile(r"^(\d+) (.*)$")


def main():
    app, artifacts = sys.argv[1], sys.argv[2]
    why_not = waysession.usable()
    if why_not:
        print("skipped:", why_not)
        return 77
    os.makedirs(artifacts, exist_ok=True)
    folder = tempfile.mkdtemp(prefix="display-lost-wayland-")
    home = os.path.join(folder, "home")
    log = os.path.join(home, "data", "com.lumeira.app", "lumeira.log")
    helpers = []
    try:
        with waysession.WaylandSession(folder) as w:
            wayland = w.env()["WAYLAND_DISPLAY"]
            process = w.start([app], "lumeira.out", HOME=home,
                              XDG_DATA_HOME=os.path.join(home, "data"),
                              XDG_CONFIG_HOME=os.path.join(home, "config"),
                              XDG_CACHE_HOME=os.path.join(home, "cache"), NO_AT_BRIDGE="1",
                              LC_ALL="C.UTF-8", DBUS_SESSION_BUS_ADDRESS="disabled:")
            out = Output(log, LOG_LINE)
            out.wait(r"^Lumeira \d+\.\d+\.\d+ starting$", seconds=30)
            out.wait(r"^sky 0 drawn: ", seconds=60)

            # WebKit's helper processes outlive the application for a moment and still write
            # to its cache folder: the folder goes once they have gone too.
            helpers = subprocess.run(["pgrep", "-P", str(process.pid)], capture_output=True,
                                     text=True).stdout.split()
            # sway runs in a session of its own under runuser: end the whole group.
            os.killpg(w.processes[0].pid, signal.SIGKILL)
            w.processes[0].wait()
            gone = time.monotonic()
            try:
                code = process.wait(10)
            except Exception:  # noqa: BLE001 - still running is the failure reported below
                code = None
            check(code == 1, f"exit code after the compositor went away: {code}")
            print(f"exited {code} {time.monotonic() - gone:.2f} s after the compositor")
            lost = f"display lost: the connection to {wayland} was closed"
            check(any(text == lost for _, text in out.lines()),
                  f"no line {lost!r} in the log:\n" + "\n".join(t for _, t in out.lines()))
    finally:
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and any(os.path.exists(f"/proc/{p}") for p in helpers):
            time.sleep(0.1)
        if os.path.exists(log):
            shutil.copy(log, os.path.join(artifacts, "display-lost-wayland.log"))
        shutil.rmtree(folder, ignore_errors=True)
    if failures:
        print(f"{len(failures)} failures")
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
