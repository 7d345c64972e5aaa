// The pause rules as the application runs them: the desktop's facts faked, the events sent
// to each sky page, the windows hidden and shown on the user-interface thread, the events of
// the desktop and the system, and the pause tick's end of a mute.

#include <gtest/gtest.h>

#include <mutex>

#include "app/app.hpp"
#include "fake_alerts.hpp"
#include "fake_shell.hpp"
#include "log/log.hpp"
#include "test_folder.hpp"

namespace {

using lumeira::Json;
using lumeira::app::App;
using lumeira::pause::ForegroundFacts;
using lumeira::pause::MonitorFacts;
using lumeira::pause::Rect;
using lumeira::pause::ShellEvent;
using lumeira::testing::FakeShell;
using lumeira::testing::TempFolder;

const Rect LEFT{0, 0, 1920, 1080};
const Rect RIGHT{1920, 0, 3840, 1080};

class FakeDesktop : public lumeira::pause::DesktopFacts {
 public:
  std::mutex lock;
  ForegroundFacts active;
  std::optional<bool> battery;
  int battery_reads = 0;
  std::vector<lumeira::pause::Sky> placed = {{"sky-1-0", LEFT}, {"sky-1-1", RIGHT}};
  std::vector<std::string> shown_changes;

  ForegroundFacts foreground() override {
    std::lock_guard guard(lock);
    return active;
  }
  std::vector<MonitorFacts> monitors() override { return {{LEFT, LEFT}, {RIGHT, RIGHT}}; }
  std::optional<bool> on_battery() override {
    std::lock_guard guard(lock);
    ++battery_reads;
    return battery;
  }
  std::vector<lumeira::pause::Sky> skies() override { return placed; }
  void set_sky_shown(const std::string& label, bool shown) override {
    shown_changes.push_back((shown ? "show " : "hide ") + label);
  }
};

struct Harness {
  TempFolder folder;
  FakeShell shell;
  FakeDesktop desktop;
  lumeira::testing::FakeNotifier notifier;
  App app{shell, folder.path()};
  std::vector<std::string> calls;
  std::int64_t now = 1'800'000'000'000;

  explicit Harness(const char* settings = R"({"onboarded": true})") {
    lumeira::log::set_folder(folder.path());
    lumeira::testing::write_file(folder.path() / "settings.json", settings);
    app.desktop = &desktop;
    app.notifier = &notifier;
    app.now_ms = [this] { return now; };
    notifier.on_replace = [this] { calls.push_back("reschedule"); };
    app.hooks.evaluate_pause = [this] { lumeira::app::evaluate_pause(app); };
    app.hooks.request_placement = [this](std::chrono::milliseconds delay) {
      calls.push_back("place in " + std::to_string(delay.count()) + " ms");
    };
    app.hooks.restore_desktop_picture = [this] { calls.push_back("restore"); };
    lumeira::app::register_core_commands(app);
    lumeira::app::register_page_reports(app);
    lumeira::app::run_startup(app, {});
    shell.drain();
    shell.events.clear();
    calls.clear();
  }
  ~Harness() { lumeira::log::set_folder(std::nullopt); }

  // The pause and resume events sent so far, as "pause sky-1-0", leaving the list empty.
  std::vector<std::string> told() {
    shell.drain();
    std::vector<std::string> out;
    for (const auto& e : shell.events) {
      if (e.name == "lumeira://pause" || e.name == "lumeira://resume") {
        out.push_back(e.name.substr(10) + " " + e.label.value_or("(every window)"));
      }
    }
    shell.events.clear();
    return out;
  }
  std::string log() const { return lumeira::testing::read_file(folder.path() / "lumeira.log"); }
  void event(ShellEvent e) { lumeira::app::on_shell_event(app, e, "desktop"); }
};

using Lines = std::vector<std::string>;

TEST(PauseApp, AFullscreenWindowPausesOnlyItsScreenAndLeavingResumesIt) {
  Harness h;
  lumeira::app::evaluate_pause(h.app);
  EXPECT_EQ(h.told(), (Lines{"resume sky-1-0", "resume sky-1-1"}));

  h.desktop.active.exists = h.desktop.active.visible = h.desktop.active.fullscreen = true;
  h.desktop.active.rect = RIGHT;
  // A burst of activations: the window is told once.
  for (int i = 0; i < 10; ++i) h.event(ShellEvent::foreground);
  EXPECT_EQ(h.told(), (Lines{"pause sky-1-1"}));
  EXPECT_NE(h.log().find("sky-1-1: paused"), std::string::npos);
  EXPECT_EQ(h.log().find("says: Foreground"), std::string::npos) << "the active window is not logged";

  h.desktop.active.minimised = true;
  h.event(ShellEvent::foreground);
  EXPECT_EQ(h.told(), (Lines{"resume sky-1-1"}));
  EXPECT_TRUE(h.desktop.shown_changes.empty()) << "covering never hides";
}

TEST(PauseApp, SleepPausesEveryScreenAndWakingReschedules) {
  Harness h;
  lumeira::app::evaluate_pause(h.app);
  h.told();
  h.event(ShellEvent::pause);
  h.event(ShellEvent::pause);  // the same signal twice
  EXPECT_EQ(h.told(), (Lines{"pause sky-1-0", "pause sky-1-1"}));
  EXPECT_TRUE(h.desktop.shown_changes.empty());
  EXPECT_NE(h.log().find("desktop says: Pause"), std::string::npos);
  EXPECT_EQ(h.calls, Lines{});
  h.event(ShellEvent::resume);
  EXPECT_EQ(h.told(), (Lines{"resume sky-1-0", "resume sky-1-1"}));
  EXPECT_EQ(h.calls, Lines{"reschedule"});
  EXPECT_NE(h.log().find("desktop says: Resume"), std::string::npos);
}

TEST(PauseApp, OnBatteryOrSwitchedOffHidesEverySkyAndShowsThemAgain) {
  Harness h(R"({"onboarded": true, "pauseOnBattery": true})");
  lumeira::app::evaluate_pause(h.app);
  h.told();
  h.desktop.battery = true;
  h.event(ShellEvent::power);
  EXPECT_EQ(h.told(), (Lines{"pause sky-1-0", "pause sky-1-1"}));
  EXPECT_EQ(h.desktop.shown_changes, (Lines{"hide sky-1-0", "hide sky-1-1"}));
  EXPECT_EQ(h.calls, Lines{"restore"});
  EXPECT_NE(h.log().find("sky-1-0: hidden"), std::string::npos);
  EXPECT_NE(h.log().find("desktop says: Power"), std::string::npos);

  h.desktop.battery = false;
  h.desktop.shown_changes.clear();
  h.event(ShellEvent::power);
  EXPECT_EQ(h.told(), (Lines{"resume sky-1-0", "resume sky-1-1"}));
  EXPECT_EQ(h.desktop.shown_changes, (Lines{"show sky-1-0", "show sky-1-1"}));

  // The switch: a settings change evaluates at once; notifications stay scheduled.
  h.desktop.shown_changes.clear();
  h.calls.clear();
  lumeira::app::apply_settings(h.app, Json{{"showsWallpaper", false}});
  EXPECT_EQ(h.told(), (Lines{"pause sky-1-0", "pause sky-1-1"}));
  EXPECT_EQ(h.desktop.shown_changes, (Lines{"hide sky-1-0", "hide sky-1-1"}));
  EXPECT_EQ(h.calls, Lines{"restore"}) << "alerts are not touched";
}

TEST(PauseApp, ScreensAndTheWindowManagerAskForAPlacement) {
  Harness h;
  h.event(ShellEvent::screens_changed);
  h.event(ShellEvent::explorer_restarted);
  EXPECT_EQ(h.calls, (Lines{"place in 800 ms", "place in 1500 ms"}));
  EXPECT_NE(h.log().find("desktop says: ScreensChanged"), std::string::npos);
  EXPECT_NE(h.log().find("desktop says: ExplorerRestarted"), std::string::npos);
}

TEST(PauseApp, APageThatReloadsIsToldAtOnce) {
  Harness h;
  lumeira::app::evaluate_pause(h.app);
  h.told();
  lumeira::app::Call call;
  call.name = "sky_ready";
  call.label = "sky-1-1";
  call.args = Json::object();
  const auto* command = h.app.commands.find("sky_ready");
  ASSERT_NE(command, nullptr);
  command->handler(call);
  EXPECT_EQ(h.told(), (Lines{"resume sky-1-1"}));
}

TEST(PauseApp, TheTickEndsAMuteThatRanOut) {
  Harness h(R"({"onboarded": true, "muteUntilMs": 1800000060000})");
  lumeira::app::pause_tick_step(h.app);
  h.shell.drain();
  EXPECT_EQ(h.app.store->get().muteUntilMs, std::optional<std::int64_t>(1'800'000'060'000))
      << "a mute still ahead stays";

  h.now = 1'800'000'060'000;
  h.shell.events.clear();
  lumeira::app::pause_tick_step(h.app);
  h.shell.drain();
  EXPECT_EQ(h.app.store->get().muteUntilMs, std::nullopt);
  EXPECT_EQ(h.calls, Lines{"reschedule"});
  const bool announced = std::any_of(h.shell.events.begin(), h.shell.events.end(),
                                     [](const auto& e) { return e.name == "lumeira://settings"; });
  EXPECT_TRUE(announced) << "every page hears the mute end";
}

TEST(PauseApp, NothingToEvaluateWithoutSkiesOrFacts) {
  Harness h;
  h.desktop.placed.clear();
  lumeira::app::evaluate_pause(h.app);
  EXPECT_EQ(h.told(), Lines{});
  h.app.desktop = nullptr;
  h.event(ShellEvent::pause);
  EXPECT_EQ(h.told(), Lines{});
}

}  // namespace
