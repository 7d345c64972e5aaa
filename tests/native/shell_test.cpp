// The Linux shell with real GTK windows and WebKit pages under a virtual X server: pages of
// our origin reach the commands, nothing else does, and events reach the windows.

#include <dirent.h>
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <fstream>
#include <functional>
#include <mutex>

#include "app/app.hpp"
#include "display.hpp"
#include "log/log.hpp"
#include "page_script.hpp"
#include "platform/linux/desktop_window.hpp"
#include "platform/linux/gtk_shell.hpp"
#include "test_folder.hpp"

namespace {

using lumeira::Json;
using lumeira::platform::GtkShell;

using lumeira::testing::spin_until;

// Runs `body` as an async function in the page and answers its result as text (or
// "ERROR <message>").
std::string run_in_page(WebKitWebView* view, const std::string& body) {
  return lumeira::testing::call_in_page(
      view, "try { return String(await (async () => {" + body +
                "})()); } catch (e) { return 'ERROR ' + e.message; }");
}

// Runs the main loop for about `ms` milliseconds.
void spin_for(int ms) {
  for (int i = 0; i < ms / 10; ++i) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(10 * 1000);
  }
}

// Counts the view's finished loads from now on.
struct LoadWatch {
  int finished = 0;
  explicit LoadWatch(WebKitWebView* view) {
    g_signal_connect(view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                       if (event == WEBKIT_LOAD_FINISHED) ++static_cast<LoadWatch*>(data)->finished;
                     }),
                     this);
  }
  bool wait() {
    return spin_until([this] { return finished > 0; });
  }
};

// The shell and an application on it, with calls that reached the dispatcher recorded.
struct Harness {
  lumeira::testing::TempFolder folder;
  GtkShell shell{folder.path()};
  lumeira::app::App app{shell, folder.path()};
  lumeira::app::WorkerPool pool{2};
  std::vector<std::string> dispatched;

  explicit Harness(const char* settings = R"({"onboarded": true})") {
    lumeira::log::set_folder(folder.path());
    lumeira::testing::write_file(folder.path() / "settings.json", settings);
    lumeira::app::register_core_commands(app);
    lumeira::app::register_page_reports(app);
    app.commands.add("echo_body", lumeira::app::Mode::ui, [](const lumeira::app::Call& c) {
      Json j = Json::object();
      j["raw"] = c.body.has_value();
      j["size"] = c.body ? c.body->bytes.size() : 0;
      j["bytes"] = c.body ? Json(c.body->bytes) : Json(nullptr);
      j["name"] = c.body && c.body->headers.count("x-file-name")
                      ? Json(c.body->headers.at("x-file-name"))
                      : Json(nullptr);
      j["label"] = c.label;
      return j;
    });
    shell.set_dispatch(
        [this](lumeira::app::Call call, std::function<void(lumeira::app::Answer)> reply) {
          dispatched.push_back(call.name);
          lumeira::app::dispatch(
              app.commands, pool, std::move(call), std::move(reply),
              [this](std::function<void()> task) { shell.run_on_ui(std::move(task)); });
        });
    lumeira::app::run_startup(app, {});
  }
  ~Harness() {
    for (const auto& label : shell.window_labels()) shell.destroy_window(label);
    spin_until([] { return true; });
    lumeira::log::set_folder(std::nullopt);
  }

  std::vector<std::unique_ptr<LoadWatch>> watches;

  WebKitWebView* open(const char* kind) {
    lumeira::app::open_window(app, kind);
    WebKitWebView* view = shell.view(kind);
    EXPECT_NE(view, nullptr);
    if (view) {
      watches.push_back(std::make_unique<LoadWatch>(view));
      EXPECT_TRUE(watches.back()->wait()) << kind;
    }
    return view;
  }
};

const char* CALL_APP_CONFIG =
    "const r = await fetch('lumeira://app/ipc/app_config', {method: 'POST', "
    "headers: {'content-type': 'application/json'}, body: '{}'}); return r.status + ' ' + await "
    "r.text();";
const char* CALL_SETTINGS_SET =
    "const r = await fetch('lumeira://app/ipc/settings_set', {method: 'POST', "
    "headers: {'content-type': 'application/json'}, body: JSON.stringify({patch: {cityId: 7}})}); "
    "return r.status + ' ' + await r.text();";

TEST(Shell, OwnPagesCallCommandsThroughTheBridgeModule) {
  Harness h;
  WebKitWebView* view = h.open("settings");
  ASSERT_TRUE(view);
  EXPECT_STREQ(webkit_web_view_get_uri(view), "lumeira://app/desktop/settings.html");
  const auto config = run_in_page(view,
                                  "const b = await import('./bridge.js'); return "
                                  "JSON.stringify(await b.invoke('app_config'));");
  EXPECT_TRUE(config.starts_with(R"({"language":"en","version":")" +
                                 std::string(lumeira::APP_VERSION) + "\","))
      << config;
  // Errors come back as the shell's text.
  EXPECT_EQ(
      run_in_page(
          view,
          "const b = await import('./bridge.js'); return await b.invoke('settings_set', {});"),
      "ERROR command settings_set: missing argument \"patch\"");
  EXPECT_EQ(
      run_in_page(view, "const b = await import('./bridge.js'); return await b.invoke('nope');"),
      "ERROR unknown command \"nope\"");
  // Raw bytes with a header, for the upload of a sound file.
  const auto raw = run_in_page(
      view,
      "const b = await import('./bridge.js'); return JSON.stringify(await b.invoke('echo_body', "
      "new Uint8Array([104, 0, 105]), {headers: {'x-file-name': 'adh%C4%81n.mp3'}}));");
  EXPECT_EQ(
      raw,
      R"({"raw":true,"size":3,"bytes":"h\u0000i","name":"adh%C4%81n.mp3","label":"settings"})");
  const auto args = run_in_page(view,
                                "const b = await import('./bridge.js'); return "
                                "JSON.stringify(await b.invoke('echo_body', {a: 1}));");
  EXPECT_EQ(args, R"({"raw":false,"size":0,"bytes":null,"name":null,"label":"settings"})");
}

TEST(Shell, PagesOfAnotherOriginCannotCallAnyCommand) {
  Harness h;
  // The feedback form calls nothing after its opening pair.
  ASSERT_TRUE(h.open("feedback"));
  const auto called = [&](const char* name) {
    return std::find(h.dispatched.begin(), h.dispatched.end(), name) != h.dispatched.end();
  };
  ASSERT_TRUE(spin_until([&] { return called("app_config") && called("settings_get"); }));
  spin_for(500);
  const auto before = h.dispatched.size();

  // A view in the same web context that is not one of our windows, on a local web address.
  GtkWidget* stranger =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", h.shell.context(), nullptr));
  g_object_ref_sink(stranger);
  LoadWatch stranger_loaded(WEBKIT_WEB_VIEW(stranger));
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(stranger), "<p>elsewhere</p>",
                            "http://127.0.0.1:8000/");
  ASSERT_TRUE(stranger_loaded.wait());
  EXPECT_NE(run_in_page(WEBKIT_WEB_VIEW(stranger), CALL_APP_CONFIG).substr(0, 3), "200");
  EXPECT_NE(run_in_page(WEBKIT_WEB_VIEW(stranger), CALL_SETTINGS_SET).substr(0, 3), "200");
  gtk_widget_destroy(stranger);
  g_object_unref(stranger);

  // Our own window made to show a data: page (a navigation the window refuses) or other
  // content loaded into it directly.
  WebKitWebView* own = h.shell.view("feedback");
  run_in_page(own, "location.href = 'data:text/html,<p>x</p>'; return 1;");
  spin_for(1000);  // give the refused navigation its chance
  EXPECT_STREQ(webkit_web_view_get_uri(own), "lumeira://app/desktop/feedback.html");
  webkit_web_view_load_html(own, "<p>elsewhere</p>", "http://127.0.0.1:8000/");
  spin_for(1000);
  const std::string now = webkit_web_view_get_uri(own);
  if (now.starts_with("http://127.0.0.1")) {
    EXPECT_NE(run_in_page(own, CALL_SETTINGS_SET).substr(0, 3), "200");
  }
  EXPECT_EQ(h.dispatched.size(), before);
  EXPECT_FALSE(h.app.store->get().cityId);
}

TEST(Shell, EventsReachEveryWindowOrOneByLabel) {
  Harness h;
  WebKitWebView* settings = h.open("settings");
  WebKitWebView* welcome = h.open("welcome");
  ASSERT_TRUE(settings && welcome);
  const char* subscribe =
      "const b = await import('./bridge.js'); window.got = []; "
      "b.listen('lumeira://settings', p => window.got.push('settings ' + p.cityId)); "
      "b.listen('lumeira://adhan', p => window.got.push('adhan ' + p)); return 'ok';";
  ASSERT_EQ(run_in_page(settings, subscribe), "ok");
  ASSERT_EQ(run_in_page(welcome, subscribe), "ok");

  // A change made by one page is announced to every window.
  EXPECT_EQ(run_in_page(settings, CALL_SETTINGS_SET).substr(0, 3), "200");
  h.shell.emit("lumeira://adhan", "true", std::string("welcome"));
  spin_until([&] { return run_in_page(welcome, "return window.got.length") == "2"; });
  EXPECT_EQ(run_in_page(settings, "return window.got.join('|')"), "settings 7");
  EXPECT_EQ(run_in_page(welcome, "return window.got.join('|')"), "settings 7|adhan true");
}

TEST(Shell, WindowsAreReusedByLabelAndShareOneWebProcess) {
  Harness h;
  ASSERT_TRUE(h.open("settings"));
  ASSERT_TRUE(h.open("welcome"));
  WebKitWebView* first = h.shell.view("settings");
  run_in_page(first, "window.mark = 'kept'; return 1;");
  lumeira::app::open_window(h.app, "settings");  // brought forward, not reloaded
  EXPECT_EQ(h.shell.view("settings"), first);
  EXPECT_EQ(run_in_page(first, "return window.mark"), "kept");
  EXPECT_EQ(h.shell.window_labels(), (std::vector<std::string>{"settings", "welcome"}));

  // Web processes started by this test program: the two windows share one.
  int processes = 0;
  DIR* proc = opendir("/proc");
  while (dirent* entry = readdir(proc)) {
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string pid, name, state;
    long parent = 0;
    if (stat >> pid >> name >> state >> parent && parent == getpid() && name == "(WebKitWebProces)")
      ++processes;
  }
  closedir(proc);
  EXPECT_EQ(processes, 1);

  // The window's title follows the page's title, once the page has set its own.
  ASSERT_TRUE(spin_until(
      [&] { return run_in_page(first, "return !!document.getElementById('page-title')") == "true"; }));
  run_in_page(first, "document.title = 'Réglages'; return 1;");
  spin_until([&] {
    return std::string(gtk_window_get_title(
               GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(first))))) == "Réglages";
  });
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(first)))),
               "Réglages");

  // finish_welcome destroys the welcome window without asking it.
  lumeira::app::finish_welcome(h.app);
  EXPECT_EQ(h.shell.view("welcome"), nullptr);
}


// An icon that keeps what it was last given (set on the user-interface thread).
struct RecordingIcon : lumeira::tray::TrayIcon {
  std::string tooltip;
  std::vector<lumeira::tray::MenuItem> menu;
  void set_tooltip(const std::string& text) override { tooltip = text; }
  void set_menu(const std::vector<lumeira::tray::MenuItem>& items) override { menu = items; }
  std::optional<lumeira::tray::IconRect> rectangle() override { return std::nullopt; }
};

// The real wallpaper page on the primary screen, in Arabic: its reports reach the tray, the
// alert state and the pause rules through the real bridge and command table.
TEST(Shell, ThePrimarySkyPageReportsToTheTrayTheAlertsAndThePauseRules) {
  Harness h(R"({"onboarded": true, "language": "ar", "cityId": 360630})");
  auto icon = std::make_shared<RecordingIcon>();
  h.app.tray.set_icon(icon);
  int evaluations = 0;
  h.app.hooks.evaluate_pause = [&] { ++evaluations; };
  const std::string label = "sky-1-0";
  h.app.pause.with_told([&](auto& told) { told[label] = {true, false}; });

  lumeira::web::PageWindow sky{label, "desktop/wallpaper.html", "Lumeira sky", 960, 540, 0, 0,
                               false};
  sky.start_script =
      R"(window.__LUMEIRA_PLACE__ = {"index":0,"primary":true,"safeArea":{"x":0.0,"y":0.0,"width":960.0,"height":510.0}};)";
  sky.background = "#101626";
  ASSERT_FALSE(h.shell.create_window(sky));
  const auto reported = [&] {
    return !icon->tooltip.empty() && !icon->menu.empty() &&
           !h.app.state->alerts.stop_label().empty() && !h.app.pause.told(label) &&
           evaluations > 0;
  };
  for (int i = 0; i < 4 && !reported(); ++i) spin_until(reported);
  ASSERT_TRUE(reported()) << "tooltip '" << icon->tooltip << "', " << icon->menu.size()
                          << " menu items, " << evaluations << " evaluations";

  EXPECT_EQ(h.app.tray.labels().open, "فتح لوميرا");
  EXPECT_EQ(icon->menu.front().label, "فتح لوميرا");
  EXPECT_EQ(h.app.state->alerts.stop_label(), "إيقاف الأذان");
  // Cairo has all five prayers every day, none of them estimated, in the page's order.
  const auto prayers = h.app.state->alerts.prayers();
  std::vector<std::string> keys;
  for (const auto& p : prayers) keys.push_back(p.prayer);
  EXPECT_EQ(keys, (std::vector<std::string>{"fajr", "dhuhr", "asr", "maghrib", "isha"}));
  for (std::size_t i = 1; i < prayers.size(); ++i)
    EXPECT_LT(prayers[i - 1].at_ms, prayers[i].at_ms);
  const std::int64_t now = lumeira::system::now_ms();
  const std::int64_t mute_end = h.app.state->alerts.mute_end_ms();
  // The next midnight in Cairo: after now, within a day, on a whole hour of UTC+2 or +3.
  EXPECT_GT(mute_end, now);
  EXPECT_LE(mute_end, now + 86'400'000);
  EXPECT_EQ(mute_end % 3'600'000, 0);
  ASSERT_FALSE(prayers.empty());
  EXPECT_NE(prayers.front().body.find("القاهرة"), std::string::npos) << prayers.front().body;

  // A page that reloads (as on a change of language) says it is ready again, so it is told
  // its state at once.
  h.app.pause.with_told([&](auto& told) { told[label] = {true, false}; });
  const int before = evaluations;
  webkit_web_view_reload(h.shell.view(label));
  EXPECT_TRUE(spin_until([&] { return !h.app.pause.told(label) && evaluations > before; }))
      << "no sky_ready after the reload";
}

// Another program may destroy a sky window whenever it likes: GTK's drawing into it until it
// hears so fails, and must not end the program (the sky watch places the window again).
TEST(SkyWindow, DestroyedByAnotherProgramTheProgramGoesOn) {
  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  lumeira::platform::prepare_desktop_window(window);
  GtkWidget* area = gtk_drawing_area_new();
  gtk_container_add(GTK_CONTAINER(window), area);
  gtk_widget_show(area);
  const lumeira::wallpaper::ScreenInfo screen{1440, 900, 0, 0, {}, 1.0};
  ASSERT_EQ(lumeira::platform::attach_desktop_window(window, 0, screen), std::nullopt);
  spin_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); });
  const XID xid = GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(window)));

  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  XDestroyWindow(other, xid);
  XSync(other, False);
  XCloseDisplay(other);
  // Drawing, moving and asking after the window before GTK has read of its end.
  for (int i = 0; i < 5; ++i) {
    gtk_widget_queue_draw(area);
    gdk_window_invalidate_rect(gtk_widget_get_window(GTK_WIDGET(window)), nullptr, TRUE);
    gdk_window_process_all_updates();
    gtk_window_move(window, i, i);
    gdk_display_sync(gdk_display_get_default());
  }
  EXPECT_TRUE(spin_until([&] {
    return lumeira::platform::desktop_window_state(window) == lumeira::wallpaper::SkyState::gone;
  }));
  gtk_widget_destroy(GTK_WIDGET(window));
}

}  // namespace

int main(int argc, char** argv) {
  // Listing the tests (as CTest does at build time) needs no display.
  bool listing = false;
  for (int i = 1; i < argc; ++i) listing = listing || std::string(argv[i]) == "--gtest_list_tests";
  std::optional<lumeira::testing::VirtualDisplay> display;
  if (!listing) display.emplace();
  setenv("NO_AT_BRIDGE", "1", 1);
  testing::InitGoogleTest(&argc, argv);
  if (listing) return RUN_ALL_TESTS();
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "no display for the shell tests\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}
