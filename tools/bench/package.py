#!/usr/bin/env python3
"""The Debian package's figures: its size packed and installed, and the time from starting the
installed program to its first sky painted, cold (the page cache dropped first) and warm.

    python3 tools/bench/package.py [--runs N] [--deb FILE]

Needs root (apt, Xorg with the dummy driver, dropping the page cache). Without --deb it builds
the package from build/ with tools/make-deb.sh. A lumeira package already installed is
measured as it is and left in place; otherwise the package is installed for the run and
purged after it. The user is a set-up one (a city, onboarded) on one 1920 x 1080 screen under
openbox; the sky counts as painted when the log says `sky 0 drawn:`."""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(TOP, "tests", "desktop"))
import xsession  # noqa: E402
from session import user_home  # noqa: E402


def installed_version():
    done = subprocess.run(["dpkg-query", "-W", "-f", "${db:Status-Status} ${Version}", "lumeira"],
                          capture_output=True, text=True)
    return done.stdout.split()[1] if done.stdout.startswith("installed ") else None


def apt(*args):
    subprocess.run(["apt-get", "-y", "-q", *args], check=True, stdout=subprocess.DEVNULL,
                   env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))


def drop_caches():
    try:
        os.sync()
        with open("/proc/sys/vm/drop_caches", "w") as f:
            f.write("3\n")
        return True
    except OSError:
        return False


def start_to_sky(x, env, data):
    """Seconds from starting /usr/bin/lumeira to its first sky painted."""
    log = os.path.join(data, "lumeira.log")
    if os.path.exists(log):
        os.remove(log)
    started = time.monotonic()
    app = subprocess.Popen(["/usr/bin/lumeira"], env=x.env(**env), stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
    try:
        while time.monotonic() - started < 120:
            try:
                with open(log, encoding="utf-8") as f:
                    text = f.read()
            except OSError:
                text = ""
            if " sky 0 drawn: " in text:
                return time.monotonic() - started
            if " sky 0 not drawn: " in text or app.poll() is not None:
                raise RuntimeError("the sky was not drawn:\n" + text)
            time.sleep(0.01)
        raise RuntimeError("the sky was not drawn within 120 s")
    finally:
        app.terminate()
        app.wait(20)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=3, help="cold and warm starts each (3)")
    parser.add_argument("--deb", help="the package to measure (default: build one)")
    options = parser.parse_args()
    if os.geteuid() != 0:
        sys.exit("package bench: needs root")
    work = tempfile.mkdtemp(prefix="package-bench-")
    deb = options.deb
    if not deb:
        made = subprocess.run(["bash", os.path.join(TOP, "tools", "make-deb.sh"), "--out", work],
                              check=True, capture_output=True, text=True,
                              env=dict(os.environ, LUMEIRA_SKIP_SETUP="1"))
        deb = made.stdout.strip().splitlines()[-1]
    field = lambda name: subprocess.run(["dpkg-deb", "-f", deb, name], check=True,
                                        capture_output=True, text=True).stdout.strip()
    ours = installed_version() is None
    if ours:
        apt("install", os.path.abspath(deb))
    cold, warm, dropped = [], [], True
    try:
        env, data = user_home(os.path.join(work, "user"), {"onboarded": True},
                              LUMEIRA_AUDIO_SINK="fakesink")
        with xsession.XSession(work) as x:
            x.monitors(("DUMMY0", "1920x1080", 0, 0, True), ("DUMMY1", None))
            x.start_openbox()
            for _ in range(options.runs):
                dropped = drop_caches() and dropped
                cold.append(start_to_sky(x, env, data))
                warm.append(start_to_sky(x, env, data))
    finally:
        if ours:
            apt("purge", "lumeira")
    print(f"package             {os.path.basename(deb)} ({field('Version')})")
    print(f"packed              {os.path.getsize(deb) / 1024:.0f} KiB")
    print(f"installed           {int(field('Installed-Size')):d} KiB")
    label = "cold" if dropped else "cold (page cache not dropped: not allowed here)"
    print(f"start to sky, {label:5s} median {statistics.median(cold):.2f} s  "
          f"({', '.join(f'{s:.2f}' for s in cold)})")
    print(f"start to sky, warm  median {statistics.median(warm):.2f} s  "
          f"({', '.join(f'{s:.2f}' for s in warm)})")


if __name__ == "__main__":
    main()
