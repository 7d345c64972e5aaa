"""First run and the reports with the real application in the build's test configuration,
whose capture service and product site are on 127.0.0.1 (Xorg with the dummy driver,
openbox, trayer as the tray):

- a first start with an empty data folder shows the welcome window;
- typing "Cairo", Enter, Enter saves the city, prayer times and onboarded, writes the
  autostart entry, sends onboarding_finished with exactly its properties, closes the welcome
  window and opens the flyout, whose update bar offers the site's newer version;
- feedback sent while the capture service is down waits, and the primary page delivers it
  once the service is back;
- with sharing unticked in the welcome window, no usage event is sent.

    reports_app_test.py LUMEIRA ARTIFACTS

LUMEIRA is the test configuration's program (tools/build-test-config.sh).
Exit code 77 means this machine cannot run the test."""

import json
import os
import re
import subprocess
import shutil
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402
from session import user_home  # noqa: E402
from tray_app_test import icon_point, menu_pick  # noqa: E402
from wallpaper_layer_test import check, outcome  # noqa: E402

CAPTURE_PORT, SITE_PORT = 47811, 47812
COMMON = {"app_version", "city", "country", "scene", "prayer_times_shown", "app_language",
          "windows_build", "arch", "distribution", "platform", "$process_person_profile",
          "$geoip_disable"}


class Service:
    """A stand-in capture service and product site on the loopback address."""

    def __init__(self):
        self.events = []
        self.site_requests = []
        self.lock = threading.Lock()
        self.capture = None

    def handler(self):
        service = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def answer(self, status, body=b"", kind="application/json"):
                self.send_response(status)
                self.send_header("Access-Control-Allow-Origin", "*")
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def do_OPTIONS(self):
                self.send_response(204)
                self.send_header("Access-Control-Allow-Origin", "*")
                self.send_header("Access-Control-Allow-Headers", "content-type")
                self.send_header("Access-Control-Allow-Methods", "POST, GET")
                self.end_headers()

            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
                if self.path != "/i/v0/e/":
                    return self.answer(404)
                try:
                    event = json.loads(body)
                except ValueError:
                    return self.answer(400)
                with service.lock:
                    service.events.append(event)
                print(time.strftime("%H:%M:%S"), "captured", event.get("event"), flush=True)
                self.answer(200, b'{"status":"Ok"}')

            def do_GET(self):
                with service.lock:
                    service.site_requests.append(self.path)
                if self.path == "/linux/latest.json":
                    return self.answer(200, b'{"version":"0.2.0"}')
                self.answer(404)

        return Handler

    def start_capture(self):
        self.capture = ThreadingHTTPServer(("127.0.0.1", CAPTURE_PORT), self.handler())
        threading.Thread(target=self.capture.serve_forever, daemon=True).start()

    def stop_capture(self):
        if self.capture:
            self.capture.shutdown()
            self.capture.server_close()
            self.capture = None

    def start_site(self):
        self.site = ThreadingHTTPServer(("127.0.0.1", SITE_PORT), self.handler())
        threading.Thread(target=self.site.serve_forever, daemon=True).start()

    def named(self, name):
        with self.lock:
            return [e for e in self.events if e.get("event") == name]


def usable():
    why = xsession.usable()
    if why:
        return why
    if not shutil.which("trayer"):
        return "trayer is not installed"
    return None


def main():
    app, artifacts = sys.argv[1], sys.argv[2]
    why_not = usable()
    if why_not:
        print("skipped:", why_not)
        return 77
    if not os.path.exists(app):
        print(f"the test configuration's program is missing: {app}")
        return 1
    os.makedirs(artifacts, exist_ok=True)
    service = Service()
    service.start_site()
    try:
        first_run(app, artifacts, service)
        unshared_run(app, service)
    finally:
        service.stop_capture()
        service.site.shutdown()
    return outcome()


def welcome_window(x):
    for window in x.visible_named("Lumeira"):
        if x.geometry(window)[2] == 720:
            return window
    return None


def flyout(x):
    for window in x.visible_named("Lumeira"):
        if x.geometry(window)[2] == 360:
            return window
    return None


def settings(data):
    try:
        with open(os.path.join(data, "settings.json")) as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


def keys(x, *names):
    x.run("xdotool", "key", "--clearmodifiers", *names)


def welcome_by_keyboard(x, window, data, extra=()):
    """Types Cairo, chooses it with Enter, and continues; retried while keys went nowhere."""
    for _ in range(3):
        x.run("xdotool", "windowactivate", "--sync", str(window))
        time.sleep(2)  # a busy page takes its keys once it has drawn
        keys(x, "ctrl+a", "BackSpace")
        x.run("xdotool", "type", "--delay", "60", "Cairo")
        time.sleep(0.7)
        keys(x, "Return")
        time.sleep(0.7)
        if extra:
            keys(x, *extra)
            time.sleep(0.5)
        keys(x, "Return")
        try:
            xsession.wait_until(lambda: settings(data).get("onboarded") is True, 10, "onboarded")
            return True
        except Exception:  # noqa: BLE001 - keys lost on a busy machine: try again
            continue
    return False


def first_run(app, artifacts, service):
    folder = xsession.temporary_folder("reports-app")
    env, data = user_home(folder, LUMEIRA_AUDIO_SINK="fakesink")
    service.start_capture()
    with xsession.XSession(folder) as x:
        x.monitors(("DUMMY0", "1920x1080", 0, 0, True))
        x.start_openbox()
        x.start(["trayer", "--edge", "bottom", "--align", "right", "--SetDockType", "true",
                 "--SetPartialStrut", "true", "--monitor", "primary", "--widthtype", "request",
                 "--height", "32", "--transparent", "false"], "trayer.log")
        process = x.start([app], "lumeira.out", **env)
        try:
            xsession.wait_until(lambda: welcome_window(x) is not None, 90, "the welcome window")
            check(settings(data).get("onboarded") is not True, "a first start is not onboarded")
            time.sleep(2)
            x.screenshot(os.path.join(artifacts, "reports-welcome.png"))

            check(welcome_by_keyboard(x, welcome_window(x), data), "the welcome was not finished")
            saved = settings(data)
            check(saved.get("cityId") == 360630 and saved.get("showPrayerTimes") is True
                  and saved.get("markers") == "prayerTimes" and saved.get("shareUsage") is True,
                  f"saved by Continue: {saved}")
            entry = os.path.join(env["XDG_CONFIG_HOME"], "autostart", "com.lumeira.app.desktop")
            xsession.wait_until(lambda: os.path.exists(entry), 10, "the autostart entry")

            xsession.wait_until(lambda: service.named("onboarding_finished"), 20, "onboarding_finished")
            event = service.named("onboarding_finished")[0]
            props = event["properties"]
            check(set(props) == COMMON, f"onboarding_finished properties: {sorted(props)}")
            check(props.get("city") == "Cairo" and props.get("country") == "EG"
                  and props.get("platform") == "linux" and props.get("prayer_times_shown") is True
                  and props.get("$process_person_profile") is False and props.get("$geoip_disable") is True,
                  f"onboarding_finished values: {props}")
            check(event.get("distinct_id") == saved.get("installId"), "the event's distinct_id")

            xsession.wait_until(lambda: welcome_window(x) is None, 20, "the welcome window to close")
            xsession.wait_until(lambda: flyout(x) is not None, 20, "the flyout to open")
            xsession.wait_until(lambda: "/linux/latest.json" in service.site_requests, 20,
                                "the flyout to ask the site for the latest version")
            time.sleep(2.5)
            x.screenshot(os.path.join(artifacts, "reports-flyout-update.png"))
            check(update_bar_shown(x, flyout(x)), "the flyout shows no update bar for 0.2.0")

            # Feedback while the capture service is down waits, and goes once it is back.
            service.stop_capture()
            print(time.strftime("%H:%M:%S"), "capture down", flush=True)
            xsession.wait_until(lambda: icon_point(x) is not None, 20, "the icon in the tray")
            keys(x, "Escape")
            time.sleep(1)
            menu_pick(x, icon_point(x), 3)  # Send Feedback…
            xsession.wait_until(lambda: x.visible_named("Send feedback"), 20, "the feedback window")
            window = x.visible_named("Send feedback")[0]
            x.run("xdotool", "windowactivate", "--sync", str(window))
            time.sleep(2)
            x.run("xdotool", "type", "--delay", "40", "Hello from the test")
            keys(x, "Tab", "Tab", "Return")
            time.sleep(3)
            x.screenshot(os.path.join(artifacts, "reports-feedback-waiting.png"))
            check(not service.named("feedback_sent"), "feedback went while the service was down")
            service.start_capture()
            # The primary page sends what waits with its picture of each minute.
            try:
                xsession.wait_until(lambda: service.named("feedback_sent"), 150,
                                    "the waiting feedback to be delivered")
            except AssertionError:
                with service.lock:
                    print("received:", [(e.get("event"), round(time.time())) for e in service.events])
                raise
            sent = service.named("feedback_sent")[0]["properties"]
            check(sent.get("text") == "Hello from the test" and "email" not in sent
                  and str(sent.get("$os_version", "")) != "", f"feedback_sent: {sent}")
        finally:
            if process.poll() is None:
                process.kill()
            log = os.path.join(data, "lumeira.log")
            if os.path.exists(log):
                shutil.copy(log, os.path.join(artifacts, "reports-app.log"))


def update_bar_shown(x, window):
    """The update bar's amber "Get it" button shows in the flyout's top strip."""
    if window is None:
        return False
    gx, gy, w, _ = x.geometry(window)
    path = os.path.join(xsession.temporary_folder("reports-shot"), "flyout.png")
    x.screenshot(path)
    strip = subprocess.run(["convert", path, "-crop", f"{w // 2}x70+{gx + w // 2}+{gy}", "+repage", "txt:-"],
                           capture_output=True, text=True).stdout
    for line in strip.splitlines()[1:]:
        found = re.search(r"\((\d+),(\d+),(\d+)", line)
        if found:
            r, g, b = (int(v) for v in found.groups())
            if abs(r - 0xF2) < 12 and abs(g - 0xB5) < 12 and abs(b - 0x6B) < 12:
                return True
    return False


def unshared_run(app, service):
    folder = xsession.temporary_folder("reports-unshared")
    env, data = user_home(folder, LUMEIRA_AUDIO_SINK="fakesink")
    if not service.capture:
        service.start_capture()
    before = len(service.events)
    with xsession.XSession(folder) as x:
        x.monitors(("DUMMY0", "1920x1080", 0, 0, True))
        x.start_openbox()
        process = x.start([app], "lumeira.out", **env)
        try:
            xsession.wait_until(lambda: welcome_window(x) is not None, 90, "the welcome window")
            # From Continue, Shift+Tab reaches the share box; Space unticks it.
            check(welcome_by_keyboard(x, welcome_window(x), data,
                                      extra=("shift+Tab", "space", "Tab")),
                  "the unshared welcome was not finished")
            check(settings(data).get("shareUsage") is False, f"shareUsage: {settings(data)}")
            time.sleep(5)
            check(len(service.events) == before, f"sent with sharing off: {service.events[before:]}")
        finally:
            if process.poll() is None:
                process.kill()


if __name__ == "__main__":
    sys.exit(main())
