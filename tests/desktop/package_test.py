"""The Debian package, built from the build tree with tools/make-deb.sh, installed with apt on
this machine and removed again (Xorg with the dummy driver and openbox):

- lintian finds no error and no warning; the metainfo is valid for appstreamcli and both
  desktop entries for desktop-file-validate; the package holds every file it should, with
  the libraries' packages and the GStreamer plugins among its dependencies;
- an older version installed with apt starts from the PATH, says it is the packaged copy and
  shows the welcome window to a new user; a build-tree copy started after it hands over;
- the new version installs over it while it runs, the running copy stays, and
  `xdg-open lumeira:stop` reaches it through the menu entry's address handler;
- removing the package ends the running copy cleanly;
- with a build-tree copy running first, the installed program hands over to it, and purging
  the package leaves that copy running;
- after the purge nothing of the package is left on the system, and the user's data folder
  is as it was.

    package_test.py REPOSITORY BUILD_PROGRAM ARTIFACTS

Needs root and apt. Exit code 77 means this machine cannot run the test."""

import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402
from reports_app_test import welcome_window  # noqa: E402
from session import user_home  # noqa: E402
from wallpaper_layer_test import check, outcome  # noqa: E402

OLDER = "0.0.9"
TOOLS = ("apt-get", "dpkg-deb", "dpkg-shlibdeps", "lintian", "appstreamcli",
         "desktop-file-validate", "xdg-open")


def usable():
    why = xsession.usable()
    if why:
        return why
    for tool in TOOLS:
        if not shutil.which(tool):
            return f"{tool} is not installed"
    return None


def installed_version():
    done = subprocess.run(["dpkg-query", "-W", "-f", "${db:Status-Status} ${Version}", "lumeira"],
                          capture_output=True, text=True)
    if done.returncode != 0 or not done.stdout.startswith("installed "):
        return None
    return done.stdout.split()[1]


def apt(*args):
    done = subprocess.run(["apt-get", "-y", "-q", *args], capture_output=True, text=True,
                          env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
    if done.returncode != 0:
        raise AssertionError(f"apt-get {' '.join(args)} failed:\n{done.stdout}{done.stderr}")
    return done.stdout + done.stderr


def make_deb(repository, out, version=None):
    command = ["bash", os.path.join(repository, "tools", "make-deb.sh"), "--out", out]
    if version:
        command += ["--version", version]
    done = subprocess.run(command, capture_output=True, text=True,
                          env=dict(os.environ, LUMEIRA_SKIP_SETUP="1"))
    if done.returncode != 0:
        raise AssertionError(f"make-deb failed:\n{done.stdout}{done.stderr}")
    return done.stdout.strip().splitlines()[-1]


def field(deb, name):
    return subprocess.run(["dpkg-deb", "-f", deb, name], capture_output=True, text=True,
                          check=True).stdout.strip()


def package_files(deb):
    """The package's files (not its folders), as absolute paths."""
    listing = subprocess.run(["dpkg-deb", "-c", deb], capture_output=True, text=True,
                             check=True).stdout
    return [line.split(None, 5)[5][1:] for line in listing.splitlines() if line.startswith("-")]


def check_package(deb, folder):
    """What Debian's tools say of the package, and what it holds."""
    lint = subprocess.run(["lintian", "--fail-on", "error,warning", "--tag-display-limit", "0",
                           deb], capture_output=True, text=True)
    check(lint.returncode == 0, f"lintian: {lint.stdout}{lint.stderr}")
    tree = os.path.join(folder, "tree")
    subprocess.run(["dpkg-deb", "-x", deb, tree], check=True)
    valid = subprocess.run(["appstreamcli", "validate", "--no-net", os.path.join(
        tree, "usr/share/metainfo/com.lumeira.app.metainfo.xml")], capture_output=True, text=True)
    check(valid.returncode == 0, f"appstreamcli: {valid.stdout}{valid.stderr}")
    for entry in ("usr/share/applications/com.lumeira.app.desktop",
                  "etc/xdg/autostart/com.lumeira.app.desktop"):
        valid = subprocess.run(["desktop-file-validate", os.path.join(tree, entry)],
                               capture_output=True, text=True)
        check(valid.returncode == 0 and not valid.stdout.strip(),
              f"desktop-file-validate {entry}: {valid.stdout}{valid.stderr}")

    files = set(package_files(deb))
    wanted = {"/usr/bin/lumeira", "/usr/share/lumeira/adhan/adhan.ogg",
              "/usr/share/lumeira/icons/tray-dark-22.png",
              "/usr/share/lumeira/icons/tray-light-22.png",
              "/usr/share/applications/com.lumeira.app.desktop",
              "/etc/xdg/autostart/com.lumeira.app.desktop",
              "/usr/share/metainfo/com.lumeira.app.metainfo.xml",
              "/usr/share/icons/hicolor/scalable/apps/com.lumeira.app.svg",
              "/usr/share/man/man1/lumeira.1.gz", "/usr/share/doc/lumeira/copyright",
              "/usr/share/doc/lumeira/changelog.gz"}
    wanted |= {f"/usr/share/icons/hicolor/{n}x{n}/apps/com.lumeira.app.png"
               for n in (16, 24, 32, 48, 64, 128, 256, 512)}
    check(not wanted - files, f"missing from the package: {sorted(wanted - files)}")
    with open(os.path.join(tree, "usr/share/applications/com.lumeira.app.desktop")) as f:
        entry = f.read()
    check("MimeType=x-scheme-handler/lumeira;" in entry and "Exec=lumeira %u" in entry,
          "the menu entry does not open lumeira: addresses")
    depends = field(deb, "Depends")
    for needed in ("libwebkit2gtk-4.1-0", "libgtk-3-0", "libgstreamer1.0-0",
                   "gstreamer1.0-plugins-base", "gstreamer1.0-plugins-good"):
        check(needed in depends, f"Depends lacks {needed}: {depends}")
    check("libgtk-layer-shell0" in field(deb, "Recommends"), "gtk-layer-shell is not recommended")
    check(field(deb, "Installed-Size").isdigit(), "no installed size")


def logged(data, text):
    try:
        with open(os.path.join(data, "lumeira.log"), encoding="utf-8") as f:
            return text in f.read()
    except OSError:
        return False


def hands_over(x, program, env, tag):
    """Starts a second copy, which must hand over to the running one and end."""
    done = subprocess.run([program], env=x.env(**env), capture_output=True, text=True, timeout=30)
    check(done.returncode == 0, f"{tag}: the second copy ended with {done.returncode}: "
                                f"{done.stdout}{done.stderr}")


def painted(x, window):
    """The window shows more than a blank page: text and controls bring many colours."""
    colours = subprocess.run(["import", "-window", str(window), "-format", "%k", "info:"],
                             env=x.env(), capture_output=True, text=True).stdout.strip()
    return colours.isdigit() and int(colours) > 64


def running(process):
    return process.poll() is None


def ends(process, seconds, tag):
    try:
        code = process.wait(seconds)
    except subprocess.TimeoutExpired:
        check(False, f"{tag}: still running after {seconds} s")
        return
    check(code == 0, f"{tag}: ended with exit code {code}")


def install_run_remove(x, work, repository, build_program, debs, artifacts):
    env, data = user_home(os.path.join(work, "user"), PATH="/usr/bin:/bin")
    old, new = debs
    apt("install", os.path.abspath(old))
    check(installed_version() == OLDER, f"after installing {old}: {installed_version()}")
    check(os.path.exists("/etc/xdg/autostart/com.lumeira.app.desktop"), "no log-in entry")

    # The installed program, from the PATH, for a user who has not set anything up yet.
    app = x.start(["lumeira"], "installed.log", **env)
    xsession.wait_until(lambda: welcome_window(x) is not None or not running(app), 90,
                        "the welcome window")
    window = welcome_window(x)
    check(window is not None, "the installed program shows no welcome window")
    if window is not None:
        try:
            xsession.wait_until(lambda: painted(x, window), 60, "the welcome page to be drawn")
        except AssertionError as e:
            check(False, str(e))
    x.screenshot(os.path.join(artifacts, "package-welcome.png"))
    check(logged(data, "this copy: packaged, with the adhan recording"),
          "the installed program does not take itself for the packaged copy with its recording")
    hands_over(x, build_program, env, "build-tree copy after the installed one")

    # The new version over the running old one.
    apt("install", os.path.abspath(new))
    check(installed_version() != OLDER, "the upgrade did not happen")
    # A copy the maintainer scripts ended would be gone by now: they wait for it.
    check(running(app), "the upgrade ended the running copy")
    opened = subprocess.run(["xdg-open", "lumeira:stop"], env=x.env(**env), capture_output=True,
                            text=True, timeout=60)
    check(opened.returncode == 0, f"xdg-open lumeira:stop: {opened.stdout}{opened.stderr}")
    try:
        xsession.wait_until(lambda: logged(data, "adhan stopped from the notification"), 20,
                            "lumeira:stop to reach the running copy")
    except AssertionError as e:
        check(False, str(e))

    # Removing the package while it runs.
    apt("remove", "lumeira")
    ends(app, 20, "removed while running")
    check(not os.path.exists("/usr/bin/lumeira"), "the program is still there after removal")
    return data


def build_copy_first(x, work, build_program, new):
    env, data = user_home(os.path.join(work, "builder"), {"onboarded": True},
                          PATH="/usr/bin:/bin")
    apt("install", os.path.abspath(new))
    copy = x.start([build_program], "build-copy.log", **env)
    try:
        xsession.wait_until(lambda: logged(data, "this copy: direct") or not running(copy), 60,
                            "the build-tree copy to start")
    except AssertionError as e:
        check(False, str(e))
    hands_over(x, "/usr/bin/lumeira", env, "installed program after the build-tree copy")
    apt("purge", "lumeira")
    check(running(copy), "purging the package ended the build-tree copy")
    copy.terminate()
    ends(copy, 20, "the build-tree copy")
    return data


def check_purged(files, data_folders):
    left = [f for f in files if os.path.lexists(f)]
    check(not left, f"left after the purge: {left}")
    for folder in ("/usr/share/lumeira", "/usr/share/doc/lumeira"):
        check(not os.path.exists(folder), f"{folder} is left after the purge")
    check(installed_version() is None, "dpkg still knows the package")
    info = [f for f in os.listdir("/var/lib/dpkg/info") if f.startswith("lumeira.")]
    check(not info, f"dpkg's records left: {info}")
    for data in data_folders:
        check(os.path.exists(os.path.join(data, "lumeira.log")),
              f"the user's data folder lost its files: {data}")
    settings = os.path.join(data_folders[-1], "settings.json")
    check(os.path.exists(settings), "the set-up user's settings are gone")


def main():
    repository, build_program, artifacts = sys.argv[1], sys.argv[2], sys.argv[3]
    why_not = usable()
    if why_not:
        print("skipped:", why_not)
        return 77
    if installed_version() is not None:
        print("lumeira is installed on this system; this test installs and purges its own "
              "(apt-get purge lumeira first)")
        return 1
    os.makedirs(artifacts, exist_ok=True)
    work = xsession.temporary_folder("package")
    debs = [make_deb(repository, os.path.join(work, "dist"), OLDER),
            make_deb(repository, os.path.join(work, "dist"))]
    check_package(debs[1], work)
    files = package_files(debs[1])
    try:
        with xsession.XSession(work) as x:
            x.monitors(("DUMMY0", "1920x1080", 0, 0, True), ("DUMMY1", None))
            x.start_openbox()
            first = install_run_remove(x, work, repository, build_program, debs, artifacts)
            second = build_copy_first(x, work, build_program, debs[1])
    finally:
        if installed_version() is not None:
            apt("purge", "lumeira")
    check_purged(files, [first, second])
    return outcome()


if __name__ == "__main__":
    sys.exit(main())
