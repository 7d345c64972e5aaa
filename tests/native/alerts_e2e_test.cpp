// The prayer alerts (and the flyout's cost, as a benchmark) through the whole application: the real session under a virtual X
// server, python3-dbusmock's notification daemon on a private session bus, the adhan played
// in real time into GStreamer's fakesink, and a page of our own that sends the day's prayers
// as the sky page does and hears lumeira://adhan.
//
// Each test program run is one world (display, bus, session, application), so every test
// runs in a process of its own, as CTest runs them.

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "adhan/adhan.hpp"
#include "app_world.hpp"
#include "page_script.hpp"

namespace {

using lumeira::Json;
using lumeira::testing::MockNotifications;
using lumeira::testing::now_ms;
using lumeira::testing::Shown;
using lumeira::testing::spin_until;

constexpr const char* STOP_LABEL = "Stop adhan";

// Runs the main loop, looking at `done` every millisecond; answers the wall time at which it
// first held, or 0 when it did not within `wait_ms`.
std::int64_t when(const std::function<bool()>& done, int wait_ms) {
  const std::int64_t end = now_ms() + wait_ms;
  while (now_ms() < end) {
    if (done()) return now_ms();
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(1000);
  }
  return done() ? now_ms() : 0;
}

// Runs the main loop until the wall clock reaches `at_ms`.
void run_until(std::int64_t at_ms) {
  when([at_ms] { return now_ms() >= at_ms; }, static_cast<int>(std::max<std::int64_t>(0, at_ms - now_ms()) + 50));
}

struct World : lumeira::testing::AppWorld {
  MockNotifications& mock = bus;
  WebKitWebView* page = nullptr;

  bool start(int& argc, char**& argv) {
    Options options;
    options.on_bus = [this]() -> std::string {
      mock.start_daemon();
      return mock.daemon_on_bus() ? "" : "the notification daemon did not start";
    };
    options.adjust = [](lumeira::app::App& a) {
      // No sky windows: their pages would send the day's real prayers over the test's.
      a.hooks.place_wallpapers = {};
      // No tray: its icon needs a panel, and the flyout's page is made by the benchmark.
      a.hooks.create_tray = {};
      a.hooks.start_sky_watch = {};
    };
    if (!AppWorld::start(argc, argv, options)) return false;

    lumeira::app::open_window(*app, "settings");
    page = shell().view("settings");
    if (page == nullptr) {
      why_not = "the settings window was not made";
      return false;
    }
    const bool loaded = spin_until([this] {
      const gchar* uri = webkit_web_view_get_uri(page);
      return uri != nullptr && g_str_has_prefix(uri, "lumeira:") &&
             !webkit_web_view_is_loading(page);
    });
    if (!loaded) {
      why_not = "the settings page did not load";
      return false;
    }
    const auto ready = in_page(
        "const b = await import('./bridge.js'); window.b = b; window.heard = []; "
        "b.listen('lumeira://adhan', p => window.heard.push(String(p))); "
        "b.listen('lumeira://settings', () => window.heard.push('settings')); return 'ok';");
    if (ready != "ok") {
      why_not = "the page did not start: " + ready;
      return false;
    }
    return true;
  }

  // Runs `body` as an async function in the page, answering its result as text or
  // "ERROR <message>".
  std::string in_page(const std::string& body) {
    return lumeira::testing::call_in_page(
        page, "try { return String(await (async () => {" + body +
                  "})()); } catch (e) { return 'ERROR ' + e.message; }");
  }

  std::string invoke(const std::string& name, const Json& args = Json::object()) {
    return in_page("return JSON.stringify(await window.b.invoke('" + name + "', " +
                   args.dump() + "));");
  }

  // Sends one prayer as the primary sky page does.
  void send_prayer(const std::string& key, std::int64_t at_ms) {
    const Json prayers = Json::array({Json{{"prayer", key},
                                            {"title", "Time for " + key},
                                            {"body", key + " in Makkah"},
                                            {"atMs", at_ms}}});
    ASSERT_EQ(invoke("set_prayers", Json{{"prayers", prayers},
                                         {"stopLabel", STOP_LABEL},
                                         {"muteEndMs", 0}}),
              "null");
  }

  bool playing() const { return lumeira::app::adhan_playing(*app); }

  // What the page heard of lumeira://adhan and lumeira://settings, in order.
  std::string heard() { return in_page("return window.heard.join(' ')"); }
  // Waits until the page's record ends with `tail`.
  bool heard_ends_with(const std::string& tail) {
    return spin_until([&] { return heard().ends_with(tail); }, 10'000);
  }
};

World* world = nullptr;

std::vector<std::string> action_keys(const Shown& shown) {
  std::vector<std::string> keys;
  for (std::size_t i = 0; i + 1 < shown.actions.size(); i += 2) keys.push_back(shown.actions[i]);
  return keys;
}

// Why the world could not be made: a machine without the tools skips, anything else fails.
std::string skipped, broken;

class Alerts : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!skipped.empty()) GTEST_SKIP() << skipped;
    ASSERT_TRUE(broken.empty()) << broken;
    // What an earlier test of the same run left: no prayers, no sound, the default adhan
    // unmuted, a fresh daemon (its ids start at 1 again) and a page that heard nothing.
    ASSERT_EQ(w.invoke("set_prayers", Json{{"prayers", Json::array()},
                                           {"stopLabel", STOP_LABEL},
                                           {"muteEndMs", 0}}),
              "null");
    ASSERT_EQ(w.invoke("adhan_stop"), "null");
    w.invoke("settings_set", Json{{"patch", Json{{"muteUntilMs", nullptr}, {"adhan", "madinah"}}}});
    w.mock.stop_daemon();
    w.mock.start_daemon();
    ASSERT_TRUE(spin_until([&] {
      return w.in_page("const n = window.heard.length; window.heard = []; return n") == "0";
    })) << "the page kept hearing";
  }
  World& w = *world;
};

TEST_F(Alerts, APrayerAheadNotifiesOnceAtItsTimeAndPlaysUntilStoppedFromTheNotification) {
  const auto mark = w.log().size();
  const std::int64_t at = now_ms() + 8000;
  w.send_prayer("dhuhr", at);
  EXPECT_NE(w.log().find("1 prayer notifications scheduled", mark), std::string::npos) << w.log();

  const std::int64_t started = when([&] { return w.playing(); }, 12'000);
  ASSERT_NE(started, 0) << "the adhan did not start\n" << w.log();
  EXPECT_GE(started, at);
  EXPECT_LE(started - at, 250) << "the adhan started late";
  ASSERT_TRUE(w.mock.wait_shown(1));
  run_until(at + 1500);

  const auto shown = w.mock.shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_LE(std::abs(shown[0].at_ms - at), 1000) << "shown " << shown[0].at_ms - at << " ms off";
  EXPECT_EQ(shown[0].summary, "Time for dhuhr");
  EXPECT_EQ(shown[0].body, "dhuhr in Makkah");
  EXPECT_EQ(shown[0].app, "Lumeira");
  EXPECT_EQ(action_keys(shown[0]), (std::vector<std::string>{"default", "stop"}));
  EXPECT_EQ(shown[0].actions.back(), STOP_LABEL);
  EXPECT_TRUE(w.heard_ends_with("true")) << w.heard();
  EXPECT_NE(w.log().find("dhuhr begins"), std::string::npos);
  EXPECT_NE(w.log().find("adhan play: ok"), std::string::npos);

  // The user presses Stop on the notification.
  w.mock.act(1, "stop");
  EXPECT_NE(when([&] { return !w.playing(); }, 5000), 0) << "Stop did not stop the adhan";
  EXPECT_TRUE(w.heard_ends_with("true false")) << w.heard();
  EXPECT_NE(w.log().find("adhan stopped from the notification"), std::string::npos);
  // Once silent, the notification has no reason to stay.
  EXPECT_TRUE(spin_until([&] { return !w.mock.closed().empty(); }, 5000));
  EXPECT_EQ(w.mock.shown().size(), 1u);
}

TEST_F(Alerts, APrayerTooCloseForANotificationStillPlays) {
  const auto mark = w.log().size();
  const std::int64_t at = now_ms() + 4000;
  w.send_prayer("asr", at);
  EXPECT_NE(w.log().find("0 prayer notifications scheduled", mark), std::string::npos) << w.log();
  const std::int64_t started = when([&] { return w.playing(); }, 8000);
  ASSERT_NE(started, 0) << w.log();
  EXPECT_LE(started - at, 250);
  run_until(at + 1500);
  EXPECT_TRUE(w.mock.shown().empty());
  EXPECT_EQ(w.invoke("adhan_stop"), "null");
  EXPECT_FALSE(w.playing());
  EXPECT_TRUE(w.heard_ends_with("true false")) << w.heard();
}

TEST_F(Alerts, MutedNothingHappensAndWithTheAdhanOffTheNotificationHasNoStopButton) {
  ASSERT_NE(w.invoke("settings_set", Json{{"patch", Json{{"muteUntilMs", now_ms() + 60'000}}}})
                .find("muteUntilMs"),
            std::string::npos);
  const auto mark = w.log().size();
  std::int64_t at = now_ms() + 6000;
  w.send_prayer("maghrib", at);
  EXPECT_EQ(when([&] { return w.playing(); }, static_cast<int>(at + 1500 - now_ms())), 0)
      << "the adhan played while muted";
  EXPECT_TRUE(w.mock.shown().empty());
  const auto logged = w.log().substr(mark);
  EXPECT_NE(logged.find("0 prayer notifications scheduled"), std::string::npos) << logged;
  EXPECT_EQ(logged.find("maghrib begins"), std::string::npos);

  ASSERT_NE(w.invoke("settings_set", Json{{"patch", Json{{"muteUntilMs", nullptr}, {"adhan", "off"}}}})
                .find(R"("adhan":"off")"),
            std::string::npos);
  at = now_ms() + 6000;
  w.send_prayer("isha", at);
  ASSERT_TRUE(w.mock.wait_shown(1, 10'000));
  run_until(at + 1500);
  const auto shown = w.mock.shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(action_keys(shown[0]), (std::vector<std::string>{"default"}));
  EXPECT_FALSE(w.playing());
  EXPECT_EQ(w.heard().find("true"), std::string::npos) << w.heard();
}

TEST_F(Alerts, TheAdhanCommandsOfAPage) {
  // Playing twice: the second press stops the first sound and starts again.
  EXPECT_EQ(w.invoke("adhan_play"), "true");
  EXPECT_TRUE(w.heard_ends_with("true"));
  EXPECT_EQ(w.invoke("adhan_play"), "true");
  EXPECT_TRUE(w.heard_ends_with("true false true")) << w.heard();
  EXPECT_EQ(w.invoke("adhan_playing"), "true");
  EXPECT_EQ(w.invoke("adhan_stop"), "null");
  EXPECT_TRUE(w.heard_ends_with("true false true false")) << w.heard();

  // Stopping while silent sends nothing: a settings change made after it is the next thing
  // the page hears.
  EXPECT_EQ(w.invoke("adhan_stop"), "null");
  w.invoke("settings_set", Json{{"patch", Json{{"hijriAdjustmentDays", 1}}}});
  EXPECT_TRUE(w.heard_ends_with("true false true false settings")) << w.heard();

  // The user's own file, deleted by hand after it was chosen.
  const std::string wav =
      "const n = 8000, v = new DataView(new ArrayBuffer(44 + n * 2));"
      "const s = (o, t) => [...t].forEach((c, i) => v.setUint8(o + i, c.charCodeAt(0)));"
      "s(0, 'RIFF'); v.setUint32(4, 36 + n * 2, true); s(8, 'WAVE'); s(12, 'fmt ');"
      "v.setUint32(16, 16, true); v.setUint16(20, 1, true); v.setUint16(22, 1, true);"
      "v.setUint32(24, 8000, true); v.setUint32(28, 16000, true); v.setUint16(32, 2, true);"
      "v.setUint16(34, 16, true); s(36, 'data'); v.setUint32(40, n * 2, true);"
      "for (let i = 0; i < n; i++) v.setInt16(44 + 2 * i, Math.round(8000 * Math.sin(i / 3)), true);"
      "const saved = await window.b.invoke('adhan_save_file', v.buffer, "
      "{headers: {'x-file-name': 'call.wav'}});"
      "return saved.adhan + ' ' + saved.adhanFileName;";
  ASSERT_EQ(w.in_page(wav), "file call.wav");
  const auto own = w.folder.path() / "data" / lumeira::adhan::OWN_SOUND_FOLDER /
                   (std::string(lumeira::adhan::OWN_SOUND_NAME) + ".wav");
  ASSERT_TRUE(std::filesystem::exists(own));
  std::filesystem::remove(own);
  // Playback starts, and the player then finds nothing to read.
  EXPECT_EQ(w.invoke("adhan_play"), "true");
  EXPECT_TRUE(spin_until([&] { return w.log().find("adhan failed: ") != std::string::npos; }, 10'000))
      << w.log();
  EXPECT_NE(when([&] { return !w.playing(); }, 5000), 0);
  EXPECT_EQ(w.invoke("adhan_playing"), "false");
  EXPECT_TRUE(w.heard_ends_with("settings true false")) << w.heard();
}

// The adhan's start after its prayer time, and what loading the player costs the idle
// process: run by tools/bench/alerts.sh.
std::int64_t pss_kib() {
  std::ifstream rollup("/proc/self/smaps_rollup");
  std::string key;
  std::int64_t value = 0;
  while (rollup >> key) {
    if (key == "Pss:") {
      rollup >> value;
      return value;
    }
    rollup.ignore(1 << 20, '\n');
  }
  return 0;
}

TEST_F(Alerts, DISABLED_Benchmark) {
  spin_until([] { return false; }, 2000);  // let the page settle
  const std::int64_t idle = pss_kib();
  std::int64_t loaded = 0;
  std::vector<std::int64_t> delays;
  const char* keys[] = {"fajr", "dhuhr", "asr", "maghrib", "isha"};
  for (int i = 0; i < 20; ++i) {
    const std::int64_t at = now_ms() + 1200 + 37 * i;  // a spread of phases within the second
    w.send_prayer(keys[i % 5], at);
    const std::int64_t started = when([&] { return w.playing(); }, 5000);
    ASSERT_NE(started, 0);
    delays.push_back(started - at);
    w.invoke("adhan_stop");
    if (i == 0) {
      spin_until([] { return false; }, 1000);
      loaded = pss_kib();
    }
  }
  spin_until([] { return false; }, 1000);
  const std::int64_t after = pss_kib();
  std::sort(delays.begin(), delays.end());
  std::printf("adhan start after its prayer time, 20 prayers: median %lld ms, worst %lld ms\n",
              static_cast<long long>((delays[9] + delays[10]) / 2),
              static_cast<long long>(delays.back()));
  const auto mib = [](std::int64_t kib) { return kib / 1024.0; };
  std::printf("process Pss: %.1f MiB idle before the player was loaded, %.1f MiB once loaded "
              "(%+.1f MiB), %.1f MiB after 20 adhans\n",
              mib(idle), mib(loaded), mib(loaded - idle), mib(after));
}

// Every process of this program's tree (WebKit's among them): the proportional set sizes.
std::int64_t tree_pss_kib() {
  std::map<int, int> parent;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    std::string state;
    int ppid = 0;
    rest >> state >> ppid;
    parent[std::stoi(name)] = ppid;
  }
  std::vector<int> tree = {getpid()};
  for (std::size_t i = 0; i < tree.size(); ++i) {
    for (const auto& [pid, up] : parent) {
      if (up == tree[i]) tree.push_back(pid);
    }
  }
  std::int64_t total = 0;
  for (const int pid : tree) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    while (rollup >> key) {
      if (key == "Pss:") {
        std::int64_t value = 0;
        rollup >> value;
        total += value;
        break;
      }
      rollup.ignore(1 << 20, '\n');
    }
  }
  return total;
}

// The flyout from the icon's click to its page's next frame on screen, and what its page
// adds to the process tree: run by tools/bench/flyout.sh.
TEST_F(Alerts, DISABLED_FlyoutBenchmark) {
  auto& shell = dynamic_cast<lumeira::platform::GtkShell&>(w.session->shell());
  const std::int64_t without = tree_pss_kib();  // before any flyout page (the world has none)
  ASSERT_TRUE(lumeira::app::preload_flyout(*w.app));
  WebKitWebView* view = shell.view("flyout");
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(spin_until([view] { return !webkit_web_view_is_loading(view); }));
  spin_until([] { return false; }, 3000);  // the page starts and draws once, hidden
  const std::int64_t hidden = tree_pss_kib();
  std::int64_t open = 0;
  std::vector<std::int64_t> spans;
  for (int i = 0; i < 20; ++i) {
    const std::int64_t clicked = now_ms();
    lumeira::app::on_icon_activate(*w.app, lumeira::tray::IconRect{1400, 880, 20, 20});
    const auto painted = lumeira::testing::call_in_page(
        view,
        "await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))); "
        "return Date.now();");
    ASSERT_EQ(painted.rfind("SCRIPT", 0), std::string::npos) << painted;
    spans.push_back(std::stoll(painted) - clicked);
    if (i == 0) {
      spin_until([] { return false; }, 1500);
      open = tree_pss_kib();
    }
    lumeira::app::on_icon_activate(*w.app, std::nullopt);  // the second click closes it
    spin_until([] { return false; }, 400);
  }
  std::sort(spans.begin(), spans.end());
  std::printf("flyout from the click to its page's next frame, 20 openings: median %lld ms, "
              "worst %lld ms\n",
              static_cast<long long>((spans[9] + spans[10]) / 2),
              static_cast<long long>(spans.back()));
  const auto mib = [](std::int64_t kib) { return kib / 1024.0; };
  std::printf("process tree Pss: %.1f MiB without a flyout page, %.1f MiB with it loaded and "
              "hidden (%+.1f MiB), %.1f MiB open (%+.1f MiB)\n",
              mib(without), mib(hidden), mib(hidden - without), mib(open), mib(open - without));
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests needs no world.
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  World made;
  // The fixture reads the world only once SetUp let it run.
  world = &made;
  if (!made.start(argc, argv)) {
    (lumeira::testing::unusable().empty() ? broken : skipped) = made.why_not;
  }
  const int code = RUN_ALL_TESTS();
  made.end();
  world = nullptr;
  return code;
}
