#!/usr/bin/python3
# A floor for the live sky's running cost: a bare WebKitGTK 4.1 desktop-type window covering
# the primary monitor, holding one full-window canvas at device pixels, with nothing else.
#   floor.py static              paints one gradient once and then only sits there;
#   floor.py gradient OFFSET_MS  also repaints a full-screen gradient once a minute, OFFSET_MS
#                                past each wall-clock minute, as the live sky does.
# It prints one line per picture on stdout: "painted FIRST|REPAINT MONOTONIC_NS", the time
# taken from the same monotonic clock as Node's process.hrtime, in the first
# requestAnimationFrame after the paint (the paint is then part of the frame being made).
# Run with Debian's /usr/bin/python3 (gir1.2-webkit2-4.1) under an X server; see cost.mjs.
import signal
import sys
import time

import gi

gi.require_version('Gdk', '3.0')
gi.require_version('Gtk', '3.0')
gi.require_version('WebKit2', '4.1')
from gi.repository import Gdk, GLib, Gtk, WebKit2  # noqa: E402

PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><style>
html, body { margin: 0; height: 100%; overflow: hidden; background: #000; }
canvas { display: block; width: 100vw; height: 100vh; }
</style></head><body><canvas></canvas><script>
const MINUTE_MS = 60000;
const REPAINT = __REPAINT__;
const OFFSET_MS = __OFFSET_MS__;
const canvas = document.querySelector('canvas');
const tell = (what) => requestAnimationFrame(() => window.webkit.messageHandlers.floor.postMessage(what));

// A full-screen gradient whose colours move with the minute, so each repaint is a new picture.
function paint() {
  const ratio = window.devicePixelRatio || 1;
  canvas.width = Math.round(window.innerWidth * ratio);
  canvas.height = Math.round(window.innerHeight * ratio);
  const ctx = canvas.getContext('2d');
  const hue = (Math.floor(Date.now() / MINUTE_MS) * 7) % 360;
  const fill = ctx.createLinearGradient(0, 0, 0, canvas.height);
  fill.addColorStop(0, `hsl(${hue} 60% 12%)`);
  fill.addColorStop(0.6, `hsl(${(hue + 40) % 360} 55% 35%)`);
  fill.addColorStop(1, `hsl(${(hue + 80) % 360} 70% 60%)`);
  ctx.fillStyle = fill;
  ctx.fillRect(0, 0, canvas.width, canvas.height);
}

function schedule() {
  setTimeout(() => {
    paint();
    tell('REPAINT');
    schedule();
  }, MINUTE_MS - (Date.now() % MINUTE_MS) + OFFSET_MS);
}

paint();
tell('FIRST');
if (REPAINT) schedule();
</script></body></html>
"""


def main():
    mode = sys.argv[1] if len(sys.argv) > 1 else ''
    if mode not in ('static', 'gradient'):
        sys.exit('usage: floor.py static | floor.py gradient OFFSET_MS')
    offset_ms = int(sys.argv[2]) if mode == 'gradient' else 0

    window = Gtk.Window(type=Gtk.WindowType.TOPLEVEL)
    window.set_type_hint(Gdk.WindowTypeHint.DESKTOP)
    window.set_decorated(False)
    window.set_keep_below(True)
    window.set_skip_taskbar_hint(True)
    window.set_skip_pager_hint(True)
    window.set_accept_focus(False)
    monitor = Gdk.Display.get_default().get_primary_monitor() or Gdk.Display.get_default().get_monitor(0)
    area = monitor.get_geometry()
    window.move(area.x, area.y)
    window.set_default_size(area.width, area.height)
    window.set_size_request(area.width, area.height)

    content = WebKit2.UserContentManager()
    content.register_script_message_handler('floor')

    def told(_manager, result):
        what = result.get_js_value().to_string()
        print(f'painted {what} {time.monotonic_ns()}', flush=True)

    content.connect('script-message-received::floor', told)
    view = WebKit2.WebView.new_with_user_content_manager(content)
    window.add(view)
    window.connect('destroy', Gtk.main_quit)
    page = PAGE.replace('__REPAINT__', 'true' if mode == 'gradient' else 'false')
    page = page.replace('__OFFSET_MS__', str(offset_ms))
    view.load_html(page, None)
    window.show_all()

    for number in (signal.SIGTERM, signal.SIGINT):
        GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, number, lambda: (Gtk.main_quit(), False)[1])
    Gtk.main()


if __name__ == '__main__':
    main()
