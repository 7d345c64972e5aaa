"""What the throwaway desktop sessions of the tests share: a folder for their logs and the
processes started in them, ended when the session ends."""

import json
import os
import subprocess


class Session:
    def __init__(self, folder):
        self.folder = folder
        self.processes = []

    def env(self, **extra):
        raise NotImplementedError

    def start(self, command, log_name, **env):
        """Starts a program in the session, its output in the session folder's `log_name`."""
        log = open(os.path.join(self.folder, log_name), "w")
        process = subprocess.Popen(command, env=self.env(**env), stdout=log,
                                   stderr=subprocess.STDOUT)
        self.processes.append(process)
        return process


def user_home(folder, settings=None, **env):
    """A user of the test's own under `folder`: home, data, runtime and cache folders, in Cairo,
    without a session bus unless `env` names one. Writes `settings` (a dict) as the settings
    file when given. Answers the application's environment and its data folder."""
    home = os.path.join(folder, "home")
    runtime = os.path.join(folder, "run")
    data = os.path.join(home, "data", "com.lumeira.app")
    os.makedirs(data, exist_ok=True)
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    if settings is not None:
        with open(os.path.join(data, "settings.json"), "w") as f:
            json.dump(settings, f)
    values = dict(HOME=home, XDG_DATA_HOME=os.path.join(home, "data"), XDG_RUNTIME_DIR=runtime,
                  XDG_CONFIG_HOME=os.path.join(home, "config"),
                  XDG_CACHE_HOME=os.path.join(home, "cache"), NO_AT_BRIDGE="1",
                  TZ="Africa/Cairo", LC_ALL="C.UTF-8", DBUS_SESSION_BUS_ADDRESS="disabled:")
    values.update(env)
    return values, data
