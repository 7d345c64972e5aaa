// The flyout as the application runs it, on a fake shell: the icon's clicks with the 300 ms
// guard, showing and placing, the focus check, fitting, the menu's items and the quiet count
// of openings.

#include <gtest/gtest.h>

#include <algorithm>

#include "app/app.hpp"
#include "fake_alerts.hpp"
#include "fake_shell.hpp"
#include "log/log.hpp"
#include "test_folder.hpp"

namespace {

using lumeira::Json;
using lumeira::app::App;
using lumeira::testing::FakeShell;
using lumeira::tray::IconRect;

struct Icon : lumeira::tray::TrayIcon {
  std::optional<IconRect> rect;
  std::vector<std::vector<lumeira::tray::MenuItem>> menus;
  void set_tooltip(const std::string&) override {}
  void set_menu(const std::vector<lumeira::tray::MenuItem>& items) override { menus.push_back(items); }
  std::optional<IconRect> rectangle() override { return rect; }
};

struct Harness {
  lumeira::testing::TempFolder folder;
  FakeShell shell;
  lumeira::testing::FakeSound sound;
  lumeira::testing::FakeNotifier notifier;
  App app{shell, folder.path()};
  std::shared_ptr<Icon> icon = std::make_shared<Icon>();
  std::int64_t now = 1'800'000'000'000;

  explicit Harness(const char* settings = R"({"onboarded": true})") {
    lumeira::log::set_folder(folder.path());
    lumeira::testing::write_file(folder.path() / "settings.json", settings);
    app.now_ms = [this] { return now; };
    app.sound = &sound;
    app.notifier = &notifier;
    app.hooks.show_flyout = [this] { lumeira::app::show_flyout(app); };
    app.hooks.hide_flyout = [this] { lumeira::app::hide_flyout(app); };
    app.hooks.flyout_screens = [] {
      return std::vector<lumeira::tray::FlyoutScreen>{
          {{0, 0, 1920, 1080}, {0, 0, 1920, 1032}, 1, true}};
    };
    lumeira::app::register_core_commands(app);
    lumeira::app::register_page_reports(app);
    lumeira::app::register_alert_commands(app);
    lumeira::app::register_flyout_commands(app);
    lumeira::app::run_startup(app, {});
    app.tray.set_icon(icon);
    shell.drain();
    shell.events.clear();
  }
  ~Harness() { lumeira::log::set_folder(std::nullopt); }

  bool open() const { return shell.window_visible("flyout"); }
  int shown_events() const {
    return static_cast<int>(std::count_if(shell.events.begin(), shell.events.end(), [](const auto& e) {
      return e.name == "lumeira://flyout-shown";
    }));
  }
  Json run(const char* name, Json args = Json::object()) {
    lumeira::app::Call call;
    call.name = name;
    call.label = "flyout";
    call.args = std::move(args);
    return app.commands.find(name)->handler(call);
  }
  void click(std::optional<IconRect> rect = IconRect{1790, 1040, 20, 32}) {
    lumeira::app::on_icon_activate(app, rect);
  }
  // The delayed focus check, as the 350 ms timer runs it.
  void focus_check_later() {
    auto later = std::exchange(shell.later, {});
    for (auto& task : later) task();
  }
};

TEST(FlyoutApp, AClickOpensBesideTheIconAndASecondCloses) {
  Harness h;
  h.click();
  ASSERT_TRUE(h.open());
  EXPECT_EQ(h.shell.created.back().page, "desktop/flyout.html");
  EXPECT_FALSE(h.shell.created.back().decorated);
  EXPECT_TRUE(h.shell.created.back().pop_up);
  ASSERT_FALSE(h.shell.placed.empty());
  EXPECT_EQ(h.shell.placed.back().x, 1548);  // the icon at 1800 would put it at 1620
  EXPECT_EQ(h.shell.placed.back().y, 1032 - 560 - 12);
  EXPECT_EQ(h.shown_events(), 1);
  EXPECT_EQ(h.shell.presented, std::vector<std::string>{"flyout"});
  h.click();
  EXPECT_FALSE(h.open());
  h.click();
  EXPECT_TRUE(h.open()) << "and a third opens it again";
}

TEST(FlyoutApp, OpeningsAreCountedQuietly) {
  Harness h;
  for (int i = 0; i < 3; ++i) {
    h.click();
    h.click();
  }
  EXPECT_EQ(h.app.store->get().menuOpens, 3u);
  for (const auto& e : h.shell.events) EXPECT_NE(e.name, "lumeira://settings");
  Harness full(R"({"onboarded": true, "menuOpens": 4294967295})");
  full.click();
  EXPECT_EQ(full.app.store->get().menuOpens, 4294967295u) << "kept at the largest value";
}

TEST(FlyoutApp, LosingTheFocusClosesItAndTheClickThatTookItDoesNotReopen) {
  Harness h;
  h.click();
  // Within the grace after showing nothing closes it.
  h.now += 100;
  lumeira::app::flyout_focus_check(h.app);
  EXPECT_TRUE(h.open());
  // Ours has the focus: it stays.
  h.now += 300;
  h.shell.active = "flyout";
  h.focus_check_later();
  EXPECT_TRUE(h.open());
  // Another window took it: closed.
  h.shell.active.reset();
  lumeira::app::flyout_focus_check(h.app);
  EXPECT_FALSE(h.open());
  // That click landed on the icon 100 ms later: nothing happens.
  h.now += 100;
  h.click();
  EXPECT_FALSE(h.open());
  // A click after the guard opens it.
  h.now += 250;
  h.click();
  EXPECT_TRUE(h.open());
}

TEST(FlyoutApp, FittingSizesAndPlacesAgain) {
  Harness h;
  h.click();
  h.run("flyout_fit", Json{{"height", 50}});
  EXPECT_EQ(h.shell.placed.back().height, 200);
  EXPECT_EQ(h.shell.placed.back().y, 1032 - 200 - 12);
  h.run("flyout_fit", Json{{"height", 2000}});
  EXPECT_EQ(h.shell.placed.back().height, 900);
  const auto presented = h.shell.presented.size();
  h.now += 1000;
  h.run("flyout_fit", Json{{"height", 612}});
  EXPECT_EQ(h.shell.presented.size(), presented + 1) << "refocused within 1.5 s of showing";
  h.now += 1000;
  h.run("flyout_fit", Json{{"height", 600}});
  EXPECT_EQ(h.shell.presented.size(), presented + 1);
  // A closed flyout reopens at its last height.
  h.run("flyout_hide");
  EXPECT_FALSE(h.open());
  h.now += 1000;
  h.click();
  EXPECT_EQ(h.shell.placed.back().height, 600);
}

TEST(FlyoutApp, OpenedBeforeAnyClickAsksTheIconWhereItIs) {
  Harness h;
  h.icon->rect = IconRect{100, 0, 24, 24};
  lumeira::app::show_flyout(h.app);
  EXPECT_EQ(h.shell.placed.back().x, 12);
  Harness none;
  none.icon->rect.reset();
  lumeira::app::show_flyout(none.app);
  EXPECT_EQ(none.shell.placed.back().x, 1920 - 360 - 12) << "the work area's corner";
}

TEST(FlyoutApp, TheMenusItems) {
  Harness h;
  lumeira::app::on_menu_item(h.app, "open");
  EXPECT_TRUE(h.open());
  lumeira::app::on_menu_item(h.app, "settings");
  EXPECT_FALSE(h.open()) << "another window closes the flyout";
  EXPECT_TRUE(h.shell.window_visible("settings"));

  // Mute before any page sent a mute end: 24 hours; with one sent: until then.
  lumeira::app::on_menu_item(h.app, "mute");
  EXPECT_EQ(h.app.store->get().muteUntilMs, std::optional<std::int64_t>(h.now + 86'400'000));
  lumeira::app::on_menu_item(h.app, "mute");
  EXPECT_EQ(h.app.store->get().muteUntilMs, std::nullopt) << "the checked item unmutes";
  h.app.state->alerts.replace({}, "Stop adhan", h.now + 30 * 60'000);
  lumeira::app::on_menu_item(h.app, "mute");
  EXPECT_EQ(h.app.store->get().muteUntilMs, std::optional<std::int64_t>(h.now + 30 * 60'000));

  lumeira::app::on_menu_item(h.app, "nonsense");
  lumeira::app::on_menu_item(h.app, "quit");
  EXPECT_EQ(h.shell.exit_code, std::optional<int>(0));
}

TEST(FlyoutApp, ItsPageLoadsAfterTheFirstSkyOrAtTheLatest) {
  const auto flyouts = [](const Harness& h) {
    return std::count_if(h.shell.created.begin(), h.shell.created.end(),
                         [](const auto& w) { return w.label == "flyout"; });
  };
  const auto sky_ready = [](Harness& h) {
    lumeira::app::Call call;
    call.name = "sky_ready";
    call.label = "sky-1-0";
    h.app.commands.find("sky_ready")->handler(call);
  };

  // The first sky's picture loads it; the latest moment then finds it loaded.
  Harness drawn;
  lumeira::app::preload_flyout_after_sky(drawn.app);
  EXPECT_EQ(flyouts(drawn), 0) << "made before the sky";
  sky_ready(drawn);
  EXPECT_EQ(flyouts(drawn), 1);
  sky_ready(drawn);
  for (auto& task : std::exchange(drawn.shell.later, {})) task();
  EXPECT_EQ(flyouts(drawn), 1) << "made once";
  EXPECT_EQ(std::count(drawn.shell.presented.begin(), drawn.shell.presented.end(), "flyout"), 0)
      << "loaded, not shown";

  // No sky draws: the latest moment loads it.
  Harness skyless;
  lumeira::app::preload_flyout_after_sky(skyless.app);
  for (auto& task : std::exchange(skyless.shell.later, {})) task();
  EXPECT_EQ(flyouts(skyless), 1);

  // A click before either opens it at once, and nothing makes a second.
  Harness early;
  lumeira::app::preload_flyout_after_sky(early.app);
  early.click();
  EXPECT_TRUE(early.open());
  sky_ready(early);
  EXPECT_EQ(flyouts(early), 1);
}

}  // namespace
