"""A throwaway Wayland session for desktop tests: sway on its headless backend (it offers
the layer-shell protocol and as many outputs as asked for), screenshots with grim. sway
refuses to run as root, so it runs as `nobody` and root's clients use its socket."""

import glob
import os
import shutil
import signal
import subprocess
import time

from session import Session


def usable():
    """Why this machine cannot run the session, or None when it can."""
    if os.geteuid() != 0:
        return "the session runs sway as another user, which needs root"
    for tool in ("sway", "swaymsg", "grim", "runuser"):
        if not shutil.which(tool):
            return f"{tool} is not installed"
    if not glob.glob("/usr/lib/*/libgtk-layer-shell.so.0"):
        return "gtk-layer-shell is not installed"
    return None


class WaylandSession(Session):
    def __init__(self, folder):
        super().__init__(folder)
        self.runtime = os.path.join(folder, "run")

    def __enter__(self):
        os.chmod(self.folder, 0o755)
        os.makedirs(self.runtime, mode=0o700)
        shutil.chown(self.runtime, "nobody")
        config = os.path.join(self.folder, "sway.conf")
        with open(config, "w") as f:
            f.write("output HEADLESS-1 mode 1920x1080 position 0 0\n")
        log = open(os.path.join(self.folder, "sway.log"), "w")
        env = {"PATH": os.environ["PATH"], "HOME": self.folder, "XDG_RUNTIME_DIR": self.runtime,
               "WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1",
               "WLR_RENDERER": "pixman"}
        self.processes.append(subprocess.Popen(
            ["runuser", "-u", "nobody", "--", "env"] + [f"{k}={v}" for k, v in env.items()] +
            ["sway", "-c", config], stdout=log, stderr=subprocess.STDOUT,
            start_new_session=True))
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline and not self._sockets():
            time.sleep(0.05)
        if not self._sockets():
            raise RuntimeError("sway did not start; see " + self.folder + "/sway.log")
        return self

    def _sockets(self):
        wayland = glob.glob(os.path.join(self.runtime, "wayland-*[0-9]"))
        ipc = glob.glob(os.path.join(self.runtime, "sway-ipc.*.sock"))
        return (wayland[0], ipc[0]) if wayland and ipc else None

    def __exit__(self, *_):
        for process in reversed(self.processes):
            if process.poll() is not None:
                continue
            # sway runs under runuser in a session of its own: end its whole group.
            group = process is self.processes[0]
            stop = (lambda s: os.killpg(process.pid, s)) if group else process.send_signal
            stop(signal.SIGTERM)
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                stop(signal.SIGKILL)
                process.wait()

    def env(self, **extra):
        wayland, _ = self._sockets()
        env = dict(os.environ, WAYLAND_DISPLAY=wayland, XDG_RUNTIME_DIR=self.runtime,
                   GDK_BACKEND="wayland")
        env.pop("DISPLAY", None)
        env.update(extra)
        return env

    def swaymsg(self, *args):
        _, ipc = self._sockets()
        return subprocess.run(["swaymsg", "-s", ipc] + list(args), check=True,
                              capture_output=True, text=True).stdout

    def add_output(self, mode, x, y):
        self.swaymsg("create_output")
        names = [o for o in self.swaymsg("-t", "get_outputs").split('"name": "')[1:]]
        name = names[-1].split('"')[0]
        self.swaymsg("output", name, "mode", mode, "position", str(x), str(y))
        return name

    def screenshot(self, path):
        subprocess.run(["grim", path], env=self.env(), check=True)
