"""What the throwaway desktop sessions of the tests share: a folder for their logs and the
processes started in them, ended when the session ends."""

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
