#!/usr/bin/env python3
"""The Windows installer under Wine, in a prefix of its own: the CTest test "installer".

Builds the installer from packaging/windows/lumeira.nsi (tools/windows/make-installer.sh
--fast) with installer_stand_in.exe as lumeira.exe, then checks, with silent runs (/S):
the files, the Start-menu shortcut and its identifier, the lumeira: address and the
uninstall entry; that the address, opened through the shell, starts the registered program
with lumeira:stop and that it reaches the running instance; that installing again over a
running copy closes it; that an install into another folder replaces the first copy; and
that the uninstaller removes all of it but the data folder, and that too when asked.
"""
import argparse
import glob
import os
import shutil
import subprocess
import sys
import time

APP_ID = "Lumeira.Desktop"
ADDRESS_KEY = r"HKCU\Software\Classes\lumeira"
RUN_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Lumeira"

failures = []


def check(condition, what):
    print(("ok: " if condition else "FAILED: ") + what, flush=True)
    if not condition:
        failures.append(what)
    return condition


class Wine:
    def __init__(self, wine64, wineserver, prefix, record):
        self.wine64 = wine64
        self.wineserver = wineserver
        self.env = dict(os.environ, WINEPREFIX=prefix, WINEDLLOVERRIDES="mscoree,mshtml=",
                        WINEDEBUG="-all", LUMEIRA_STAND_IN_RECORD="Z:" + record.replace("/", "\\"))

    def run(self, *args, timeout=90):
        return subprocess.run([self.wine64, *args], env=self.env, capture_output=True,
                              text=True, timeout=timeout)

    def start(self, *args, env=None):
        return subprocess.Popen([self.wine64, *args], env=dict(self.env, **(env or {})),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def keep_server(self):
        """One wineserver for the whole test, rather than one started for each program."""
        subprocess.run([self.wineserver, "-p"], env=self.env, timeout=30)

    def reg_value(self, key, name=None):
        """A value's data, "" for an empty one, None when the key or value is missing."""
        args = ["reg", "query", key] + (["/v", name] if name else ["/ve"])
        result = self.run(*args)
        if result.returncode != 0:
            return None
        wanted = name or "(Default)"
        for line in result.stdout.splitlines():
            # "    NAME    REG_SZ    DATA", where NAME may hold spaces and DATA may be empty.
            fields = line.strip().split("    ")
            if len(fields) >= 2 and fields[0] == wanted and fields[1].startswith("REG_"):
                return fields[2] if len(fields) >= 3 else ""
        return None

    def mirror_to_machine(self, key, folder):
        """Copies a key of the user's Software\\Classes to the machine's, value by value."""
        exported = os.path.join(folder, "address.reg")
        self.run("reg", "export", key, exported, "/y")
        with open(exported, "rb") as f:
            text = f.read().decode("utf-16")
        text = text.replace("HKEY_CURRENT_USER\\Software\\Classes", "HKEY_LOCAL_MACHINE\\Software\\Classes")
        with open(exported, "w", encoding="utf-16") as f:
            f.write(text)
        return self.run("reg", "import", exported).returncode == 0

    def reg_key_exists(self, key):
        return self.run("reg", "query", key).returncode == 0


def wait_until(condition, timeout=30):
    """Waits until `condition()` holds, as the uninstaller finishes from its copy in Temp."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.05)
    return condition()


def wait_for_line(path, wanted, timeout=30):
    """Waits until the stand-in's record holds the line `wanted` (it writes as things happen)."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                if wanted in f.read().splitlines():
                    return True
        time.sleep(0.05)
    return False


def record_lines(path):
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as f:
        return f.read().splitlines()


def main():
    parser = argparse.ArgumentParser()
    for name in ("source", "build", "stand-in", "wine64", "wineserver", "folder"):
        parser.add_argument("--" + name, required=True)
    a = parser.parse_args()

    shutil.rmtree(a.folder, ignore_errors=True)
    os.makedirs(a.folder)
    prefix = os.path.join(a.folder, "prefix")
    record = os.path.join(a.folder, "launches.txt")
    wine = Wine(a.wine64, a.wineserver, prefix, record)

    made = subprocess.run(
        ["bash", os.path.join(a.source, "tools/windows/make-installer.sh"), "--fast",
         "--program", a.stand_in, "--out", a.folder],
        env=dict(os.environ, LUMEIRA_SKIP_BUILD="1", LUMEIRA_WINDOWS_BUILD=a.build),
        capture_output=True, text=True, timeout=120)
    if made.returncode != 0:
        print(made.stdout + made.stderr)
        return "the installer could not be made"
    setup = made.stdout.strip().splitlines()[-1]
    print("installer: " + setup, flush=True)

    started = time.monotonic()
    wine.keep_server()
    wine.run("wineboot", "--init", timeout=120)
    # Window code on the X server when there is one, else on the null driver.
    wine.run("reg", "add", r"HKCU\Software\Wine\Drivers", "/v", "Graphics", "/d", "x11,null", "/f")
    print("the prefix is made (%.1f s)" % (time.monotonic() - started), flush=True)
    try:
        outcome = test(wine, setup, prefix, record, a)
        print("the whole test took %.1f s" % (time.monotonic() - started), flush=True)
    finally:
        subprocess.run([a.wineserver, "-k"], env=wine.env)
    if outcome is None:
        shutil.rmtree(a.folder, ignore_errors=True)
    else:
        print("the prefix is left in " + prefix)
    return outcome


def test(wine, setup, prefix, record, a):
    users = glob.glob(os.path.join(prefix, "drive_c/users/*/AppData/Local"))
    users = [u for u in users if "/Public/" not in u]
    if not users:
        return "the prefix has no user folder"
    local = users[0]
    user = os.path.basename(os.path.dirname(os.path.dirname(local)))
    folder = os.path.join(local, "Programs", "Lumeira")
    windows_folder = "C:\\users\\%s\\AppData\\Local\\Programs\\Lumeira" % user
    program = windows_folder + "\\lumeira.exe"
    link = os.path.join(prefix, "drive_c/users", user,
                        "AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Lumeira.lnk")
    data = os.path.join(local, "com.lumeira.app")
    os.makedirs(data)
    with open(os.path.join(data, "settings.json"), "w") as f:
        f.write("{}")
    # Start at sign-in turned on by a copy elsewhere: the install points it at itself.
    wine.run("reg", "add", RUN_KEY, "/v", "Lumeira", "/d", '"C:\\elsewhere\\lumeira.exe"', "/f")

    print("-- a silent install", flush=True)
    result = wine.run(setup, "/S")
    check(result.returncode == 0, "the silent install ends with 0 (%d)" % result.returncode)
    for name in ("lumeira.exe", "lumeira-shortcut.exe", "uninstall.exe", "adhan/adhan.ogg",
                 "licences/copyright.txt", "licences/adhan-recording.txt", "install.log"):
        check(os.path.isfile(os.path.join(folder, name)), "installed " + name)
    with open(os.path.join(folder, "install.log"), encoding="utf-16-le") as f:
        log = f.read()
    print(log, flush=True)
    check("The Microsoft Edge WebView2 Runtime is not installed" in log and
          "https://developer.microsoft.com/microsoft-edge/webview2/" in log,
          "the log says the WebView2 Runtime is missing and where to get it")

    check(os.path.isfile(link), "the Start-menu shortcut exists")
    check("Start-menu shortcut" in log and "(%s)" % APP_ID in log,
          "the helper wrote the shortcut with the identifier (rather than the plain fallback)")
    shown = wine.run(os.path.join(folder, "lumeira-shortcut.exe"), "read", link)
    lines = shown.stdout.splitlines()
    check(shown.returncode in (0, 3) and len(lines) == 3, "the shortcut reads back: " + shown.stdout + shown.stderr)
    if len(lines) == 3:
        check(lines[0].lower() == program.lower(), "the shortcut starts " + lines[0])
        if shown.returncode == 3 and "(0x80004001)" in shown.stderr:
            # Wine's shell links take the identifier and keep no properties.
            print("not checked: the identifier on the shortcut (this Wine keeps no shell link "
                  "properties: %s)" % shown.stderr.strip(), flush=True)
        else:
            check(shown.returncode == 0 and lines[2] == APP_ID,
                  "the shortcut carries the identifier " + lines[2])

    check(wine.reg_value(ADDRESS_KEY + r"\shell\open\command") == '"%s" "%%1"' % program,
          "the address's command is the quoted program and the quoted address: %s"
          % wine.reg_value(ADDRESS_KEY + r"\shell\open\command"))
    check(wine.reg_value(ADDRESS_KEY, "URL Protocol") == "", "the key is marked as an address")
    check(wine.reg_value(UNINSTALL_KEY, "InstallLocation") == windows_folder,
          "the uninstall entry names the folder")
    check(wine.reg_value(UNINSTALL_KEY, "QuietUninstallString") == '"%s\\uninstall.exe" /S' % windows_folder,
          "the uninstall entry has the silent uninstall")
    check(wine.reg_value(RUN_KEY, "Lumeira") == '"%s"' % program, "the Run value points at this copy")

    print("-- lumeira:stop through the registered address", flush=True)
    # On Windows, HKEY_CLASSES_ROOT shows the user's Software\Classes over the machine's;
    # Wine 8 shows only the machine's, so the installer's key is copied there as it is.
    check(wine.mirror_to_machine(ADDRESS_KEY, a.folder), "the address copied to Wine's HKEY_CLASSES_ROOT")
    running = wine.start(os.path.join(folder, "lumeira.exe"))
    check(wait_for_line(record, "started"), "the installed program runs")
    opened = wine.run("start", "lumeira:stop")
    check(opened.returncode == 0, "the shell opens lumeira:stop (%d %s)" % (opened.returncode, opened.stderr))
    check(wait_for_line(record, "handed lumeira:stop"), "the running instance received lumeira:stop")
    check(wait_for_line(record, "handed over"), "the launch through the address handed over and ended")

    print("-- installing again over the running copy", flush=True)
    result = wine.run(setup, "/S")
    check(result.returncode == 0, "the second install ends with 0 (%d)" % result.returncode)
    check(wait_for_line(record, "ending"), "the running copy was asked to end")
    try:
        running.wait(timeout=30)
        check(True, "the running copy ended")
    except subprocess.TimeoutExpired:
        check(False, "the running copy ended")
        running.kill()
    with open(os.path.join(folder, "install.log"), encoding="utf-16-le") as f:
        check("Closing the running Lumeira" in f.read(), "the log says the running copy was closed")
    check(os.path.isfile(os.path.join(folder, "lumeira.exe")), "the program is in place after the second install")

    print("-- an install into another folder, then the usual one", flush=True)
    other = os.path.join(prefix, "drive_c/Other/Lumeira")
    wine.run(setup, "/S", "/D=C:\\Other\\Lumeira")
    check(os.path.isfile(os.path.join(other, "lumeira.exe")), "installed into C:\\Other\\Lumeira")
    check(wine.reg_value(ADDRESS_KEY + r"\shell\open\command") == '"C:\\Other\\Lumeira\\lumeira.exe" "%1"',
          "the address follows the copy")
    wine.run(setup, "/S")
    check(not os.path.exists(other), "the copy in C:\\Other\\Lumeira is gone")
    check(wine.reg_value(RUN_KEY, "Lumeira") == '"%s"' % program,
          "start at sign-in stays on, pointing at the one copy")
    check(os.path.isfile(os.path.join(folder, "lumeira.exe")), "one copy, in the usual folder")
    check(os.path.isfile(os.path.join(data, "settings.json")), "the data folder is kept")

    print("-- a silent uninstall with the program running", flush=True)
    os.remove(record)
    running = wine.start(os.path.join(folder, "lumeira.exe"))
    check(wait_for_line(record, "started"), "the installed program runs")
    wine.run(os.path.join(folder, "uninstall.exe"), "/S")
    check(wait_until(lambda: not os.path.exists(folder)), "the program folder is gone")
    check(wait_for_line(record, "ending", timeout=1), "the uninstaller closed the running copy")
    try:
        running.wait(timeout=30)
        check(True, "the running copy ended")
    except subprocess.TimeoutExpired:
        check(False, "the running copy ended")
        running.kill()
    check(not os.path.exists(link), "the shortcut is gone")
    check(not wine.reg_key_exists(ADDRESS_KEY), "the address is gone")
    check(wine.reg_value(RUN_KEY, "Lumeira") is None, "the Run value is gone")
    check(not wine.reg_key_exists(UNINSTALL_KEY), "the uninstall entry is gone")
    check(os.path.isfile(os.path.join(data, "settings.json")), "the data folder is kept")

    print("-- a silent uninstall asked to remove the data", flush=True)
    wine.run(setup, "/S")
    wine.run(os.path.join(folder, "uninstall.exe"), "/S", "/REMOVEDATA")
    check(wait_until(lambda: not os.path.exists(folder)), "the program folder is gone")
    check(not os.path.exists(data), "the data folder is gone")

    print("-- installing over a copy that cannot be asked to quit", flush=True)
    wine.run(setup, "/S")
    os.remove(record)
    deaf = wine.start(os.path.join(folder, "lumeira.exe"), env={"LUMEIRA_STAND_IN_DEAF": "1"})
    check(wait_for_line(record, "started"), "the installed program runs, deaf")
    before = os.path.getmtime(os.path.join(folder, "lumeira.exe"))
    result = wine.run(setup, "/S")
    check(result.returncode == 2, "the silent install gives up with 2 (%d)" % result.returncode)
    with open(os.path.join(folder, "install.log"), encoding="utf-16-le") as f:
        check("Lumeira is still running from" in f.read(), "the log says it is still running")
    check(os.path.getmtime(os.path.join(folder, "lumeira.exe")) == before, "the running program is left as it was")
    check(deaf.poll() is None, "the deaf copy still runs, the only one")
    deaf.kill()
    deaf.wait(timeout=30)
    wine.run(os.path.join(folder, "uninstall.exe"), "/S")
    check(wait_until(lambda: not os.path.exists(folder)), "the program folder is gone")

    print("-- the WebView2 Runtime installed for the user", flush=True)
    wine.run("reg", "add", r"HKCU\Software\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}",
             "/v", "pv", "/d", "131.0.2903.86", "/f")
    wine.run(setup, "/S")
    with open(os.path.join(folder, "install.log"), encoding="utf-16-le") as f:
        check("WebView2 Runtime 131.0.2903.86 found" in f.read(), "the installer finds the user's WebView2 Runtime")
    wine.run(os.path.join(folder, "uninstall.exe"), "/S")
    check(wait_until(lambda: not os.path.exists(folder)), "the program folder is gone")

    if failures:
        return "%d checks failed: %s" % (len(failures), "; ".join(failures))
    return None


if __name__ == "__main__":
    outcome = main()
    if outcome:
        print("installer test: " + outcome)
        sys.exit(1)
    print("installer test: every check passed")
