// A small program that runs the wallpaper layer on the real display with a stand-in for the
// application shell's window builder, so the desktop tests can watch placements happen. Its
// sky windows show a test page of its own (probe://sky), whose first script notes the place
// record it finds and paints the night colour with the record on it:
// every log line goes to standard output as "<seconds> log: <text>", every monitor change as
// "<seconds> monitors changed", and every page reports the place record its own script read
// as "<seconds> page <label> <record>" (seconds since the probe started).
//
//   sky_probe [--watch-ms N]   (N: the sky-watch period, 60000 by default)
//
// SIGUSR1 restores the desktop picture (every sky window hidden on purpose). SIGUSR2 asks
// which other program draws the desktop and prints "<seconds> desktop program: <class>", or
// "none".

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/linux/desktop_program.hpp"
#include "platform/linux/monitors.hpp"
#include "platform/linux/wallpaper_service.hpp"

namespace {

using namespace lumeira;

std::mutex print_lock;

const auto started = std::chrono::steady_clock::now();

void print(const std::string& line) {
  const std::chrono::duration<double> since = std::chrono::steady_clock::now() - started;
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%.3f ", since.count());
  std::lock_guard guard(print_lock);
  std::fputs((stamp + line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// Always queued: g_main_context_invoke would run the task on the calling thread whenever it
// can acquire the main context, for example before the main loop runs.
void run_on_ui(std::function<void()> task) {
  auto* held = new std::function<void()>(std::move(task));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      held, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void on_place_read(GObject* view, GAsyncResult* result, gpointer label) {
  std::unique_ptr<char, decltype(&g_free)> name(static_cast<char*>(label), g_free);
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (!value) {
    print(std::string("page ") + name.get() + " error " + error->message);
    g_error_free(error);
    return;
  }
  char* text = jsc_value_to_string(value);
  print(std::string("page ") + name.get() + " " + text);
  g_free(text);
  g_object_unref(value);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  const char* label = static_cast<const char*>(g_object_get_data(G_OBJECT(view), "label"));
  // What the page's own script wrote from the record it found, once the page has loaded
  // (the load event follows the page's module scripts).
  const char* body =
      "if (document.readyState !== 'complete') "
      "  await new Promise((done) => addEventListener('load', done, {once: true}));"
      "return window.placeSeenFirst ?? 'none';";
  webkit_web_view_call_async_javascript_function(view, body, -1, nullptr, nullptr, nullptr, nullptr,
                                                 on_place_read, g_strdup(label));
}

// The probe's page: its only script runs first and records what it found.
constexpr char PROBE_PAGE[] = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>probe</title>
<script>
  window.placeSeenFirst = JSON.stringify(window.__LUMEIRA_PLACE__ ?? null);
</script>
<style>
  html, body { margin: 0; height: 100%; background: #101626; color: #e8ecf6; }
  body { display: grid; place-content: center; font: 16px monospace; }
</style></head>
<body><p id="place"></p>
<script>
  document.getElementById('place').textContent = window.placeSeenFirst;
</script></body></html>)";

void serve_probe_page(WebKitURISchemeRequest* request, gpointer) {
  GInputStream* body =
      g_memory_input_stream_new_from_data(PROBE_PAGE, sizeof PROBE_PAGE - 1, nullptr);
  webkit_uri_scheme_request_finish(request, body, sizeof PROBE_PAGE - 1, "text/html");
  g_object_unref(body);
}

GtkWindow* make_window(const platform::SkyWindowDesign& design, std::string&) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* script =
      webkit_user_script_new(design.start_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", webkit_web_context_get_default(),
                              "user-content-manager", content, nullptr));
  g_object_unref(content);
  const GdkRGBA night{platform::SKY_BACKGROUND[0], platform::SKY_BACKGROUND[1],
                      platform::SKY_BACKGROUND[2], platform::SKY_BACKGROUND[3]};
  webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &night);
  g_object_set_data_full(G_OBJECT(view), "label", g_strdup(design.label.c_str()), g_free);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show(view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "probe://sky");
  return GTK_WINDOW(window);
}

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    std::fputs("sky_probe: no display\n", stderr);
    return 1;
  }
  platform::WallpaperServiceSeams seams;
  seams.make_window = make_window;
  seams.run_on_ui = run_on_ui;
  seams.log = [](std::string_view text) { print("log: " + std::string(text)); };
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--watch-ms") == 0) {
      seams.watch_period = std::chrono::milliseconds(std::atoi(argv[i + 1]));
    }
  }
  webkit_web_context_register_uri_scheme(webkit_web_context_get_default(), "probe",
                                         serve_probe_page, nullptr, nullptr);
  GdkDisplay* display = gdk_display_get_default();
  platform::WallpaperService service(display, std::move(seams));
  // The service has its own watch; this one only reports the changes for the test.
  platform::MonitorWatch report(display, [] { print("monitors changed"); });
  g_unix_signal_add(
      SIGUSR1,
      [](gpointer data) -> gboolean {
        print("restoring the desktop picture");
        static_cast<platform::WallpaperService*>(data)->restore_desktop_picture();
        return G_SOURCE_CONTINUE;
      },
      &service);
  g_unix_signal_add(
      SIGUSR2,
      [](gpointer data) -> gboolean {
        const auto found = platform::find_desktop_program(static_cast<GdkDisplay*>(data));
        print("desktop program: " + found.value_or("none"));
        return G_SOURCE_CONTINUE;
      },
      display);
  service.place_first();
  service.start_sky_watch();
  gtk_main();
  return 0;
}
