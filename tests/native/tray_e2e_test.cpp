// The tray icon and the flyout through the whole application: the real session and start-up
// under a virtual X server, with its sky page drawing and reporting, and a
// StatusNotifierWatcher on a private session bus. The item is read and clicked over D-Bus
// from a connection of the test's own, as a panel does: its ToolTip, its dbusmenu layout and
// events, Activate.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <vector>

#include "app_world.hpp"
#include "fake_watcher.hpp"

namespace {

using lumeira::Json;
using lumeira::platform::ObjectPtr;
using lumeira::testing::FakeWatcher;
using lumeira::testing::ITEM_INTERFACE;
using lumeira::testing::ITEM_PATH;
using lumeira::testing::MenuEntry;
using lumeira::testing::now_ms;
using lumeira::testing::spin_until;
using lumeira::tray::IconRect;

// Software GL draws the pages: a page's first picture can take many seconds on a loaded
// machine.
constexpr int PAGE_WAIT_MS = 90'000;
constexpr int SCREEN_WIDTH = 1440;  // display.hpp's Xvfb
constexpr int SCREEN_HEIGHT = 900;

const MenuEntry SEPARATOR{0, "separator", "", "", {}};
MenuEntry item(const std::string& label) { return {0, "", label, "", {}}; }
MenuEntry checked(const std::string& label) { return {0, "", label, "checkmark", 1}; }

// The menu while muted and silent, in each language the pages speak.
const std::vector<MenuEntry> ENGLISH_MENU = {item("Open Lumeira"),
                                             checked("Mute for today"),
                                             item("Settings…"),
                                             item("Send Feedback…"),
                                             SEPARATOR,
                                             item("Quit Lumeira")};
const std::vector<MenuEntry> ARABIC_MENU = {item("فتح لوميرا"), checked("كتم بقية اليوم"),
                                            item("الإعدادات…"), item("إرسال ملاحظات…"),
                                            SEPARATOR,          item("إنهاء لوميرا")};

struct TrayWorld : lumeira::testing::AppWorld {
  std::optional<FakeWatcher> watcher;
  ObjectPtr<GDBusConnection> panel;  // the host's own connection
  std::string service;               // the item's bus name, as it registered

  bool start(int& argc, char**& argv) {
    Options options;
    // Muted for a day, so that a prayer of the real day beginning during a test cannot start
    // the adhan by itself; English, whatever the machine's language.
    options.settings =
        Json{{"onboarded", true}, {"language", "en"}, {"muteUntilMs", now_ms() + 86'400'000}}
            .dump();
    options.on_bus = [this]() -> std::string {
      watcher.emplace(bus.address());
      panel = lumeira::testing::connect_to(bus.address());
      return panel ? "" : "no connection for the panel";
    };
    if (!AppWorld::start(argc, argv, options)) return false;
    if (!watcher->wait_items(1)) {
      why_not = "the icon did not register with the watcher\n" + log();
      return false;
    }
    service = watcher->items().front().service;
    return true;
  }

  void end() {
    AppWorld::end();
    watcher.reset();
    panel.reset();
  }

  std::vector<MenuEntry> menu() {
    return lumeira::testing::menu_layout(panel.get(), service).entries;
  }
  std::string tooltip() {
    return lumeira::testing::tooltip_title(panel.get(), service).value_or("(none)");
  }
  bool activate(int x, int y) {
    return lumeira::testing::call(panel.get(), service, ITEM_PATH, ITEM_INTERFACE, "Activate",
                                  g_variant_new("(ii)", x, y), "()") != nullptr;
  }

  /// The flyout's window as the X server has it, while it is on screen.
  std::optional<IconRect> flyout() const {
    GtkWidget* window = shell().window("flyout");
    if (window == nullptr || !gtk_widget_get_mapped(window)) return std::nullopt;
    GdkWindow* drawn = gtk_widget_get_window(window);
    if (drawn == nullptr || !gdk_window_is_viewable(drawn)) return std::nullopt;
    int x = 0;
    int y = 0;
    gdk_window_get_origin(drawn, &x, &y);  // asks the server
    return IconRect{x, y, gdk_window_get_width(drawn), gdk_window_get_height(drawn)};
  }
};

TrayWorld* world = nullptr;
std::string skipped, broken;

class Tray : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!skipped.empty()) GTEST_SKIP() << skipped;
    ASSERT_TRUE(broken.empty()) << broken;
  }
  TrayWorld& w = *world;
};

std::string describe(const std::optional<IconRect>& rect) {
  if (!rect) return "not on screen";
  return std::to_string(rect->x) + "," + std::to_string(rect->y) + " " +
         std::to_string(rect->width) + "x" + std::to_string(rect->height);
}

TEST_F(Tray, ActivateOpensTheFlyoutBesideThePointAndASecondActivateClosesIt) {
  // A panel along the bottom, the icon at x 700: the flyout is centred on it, its bottom 12
  // pixels above the screen's (no window manager, so no work area is cut out).
  ASSERT_TRUE(w.activate(700, 890));
  const auto placed = [&] {
    const auto rect = w.flyout();
    return rect && rect->x == 700 - 180 && rect->width == 360 &&
           rect->y + rect->height == SCREEN_HEIGHT - 12;
  };
  ASSERT_TRUE(spin_until(placed, PAGE_WAIT_MS)) << describe(w.flyout()) << "\n" << w.log();
  // The focus check, 350 ms after showing, leaves it open: it has the focus. The page may
  // fit the window to its content meanwhile, which keeps its bottom where it is.
  const std::int64_t checked_by = *w.app->tray.last_shown() + 1000;
  EXPECT_TRUE(spin_until([&] { return !w.flyout() || now_ms() > checked_by; }, 5000) && w.flyout())
      << "the flyout closed by itself";
  EXPECT_TRUE(spin_until(placed, 10'000)) << describe(w.flyout());

  ASSERT_TRUE(w.activate(700, 890));
  EXPECT_TRUE(spin_until([&] { return !w.flyout(); }, 10'000)) << describe(w.flyout());
  EXPECT_FALSE(w.app->shell.window_visible("flyout"));

  // And a third opens it again, at the corner nearest a point on the right edge.
  ASSERT_TRUE(w.activate(SCREEN_WIDTH - 5, 890));
  EXPECT_TRUE(spin_until(
      [&] {
        const auto rect = w.flyout();
        return rect && rect->x == SCREEN_WIDTH - 360 - 12 &&
               rect->y + rect->height == SCREEN_HEIGHT - 12;
      },
      PAGE_WAIT_MS))
      << describe(w.flyout());
}

TEST_F(Tray, StopAdhanLeadsTheMenuWhileTheAdhanPlaysAndChoosingItStopsIt) {
  EXPECT_EQ(w.menu(), ENGLISH_MENU);
  ASSERT_EQ(lumeira::app::play_adhan(*w.app), std::nullopt);
  ASSERT_TRUE(lumeira::app::adhan_playing(*w.app)) << "no adhan to play\n" << w.log();

  std::vector<MenuEntry> playing = {item("Stop adhan"), SEPARATOR};
  playing.insert(playing.end(), ENGLISH_MENU.begin(), ENGLISH_MENU.end());
  std::vector<MenuEntry> seen;
  ASSERT_TRUE(spin_until([&] { return (seen = w.menu()) == playing; }, 10'000))
      << ::testing::PrintToString(seen);

  // The user chooses it in the panel's menu.
  const auto layout = lumeira::testing::menu_layout(w.panel.get(), w.service);
  ASSERT_FALSE(layout.entries.empty());
  ASSERT_TRUE(lumeira::testing::menu_click(w.panel.get(), w.service, layout.entries.front().id));
  EXPECT_TRUE(spin_until([&] { return !lumeira::app::adhan_playing(*w.app); }, 10'000))
      << "choosing Stop adhan did not stop it";
  EXPECT_TRUE(spin_until([&] { return (seen = w.menu()) == ENGLISH_MENU; }, 10'000))
      << ::testing::PrintToString(seen);
}

TEST_F(Tray, ANewLanguageTurnsTheMenuAndTheTooltipArabic) {
  // The primary sky page's words in English first: its tooltip follows each picture.
  std::string tooltip;
  ASSERT_TRUE(
      spin_until([&] { return (tooltip = w.tooltip()).starts_with("Lumeira: "); }, PAGE_WAIT_MS))
      << tooltip << "\n"
      << w.log();
  EXPECT_EQ(w.menu(), ENGLISH_MENU);

  // What the Settings page's language select does.
  lumeira::app::apply_settings(*w.app, Json{{"language", "ar"}});
  // The page reloads in Arabic and sends its words again.
  std::vector<MenuEntry> seen;
  EXPECT_TRUE(spin_until([&] { return (seen = w.menu()) == ARABIC_MENU; }, PAGE_WAIT_MS))
      << ::testing::PrintToString(seen) << "\n"
      << w.log();
  EXPECT_TRUE(
      spin_until([&] { return (tooltip = w.tooltip()).starts_with("لوميرا: "); }, PAGE_WAIT_MS))
      << tooltip;
}

// A panel that restarts: the icon registers with the new watcher, and its menu and clicks
// work through it.
TEST_F(Tray, AWatcherThatComesBackHasTheIconAgain) {
  w.watcher->stop();
  ASSERT_TRUE(spin_until([&] {
    return w.log().find("tray icon: the StatusNotifierWatcher went away") != std::string::npos;
  })) << w.log();
  w.watcher.emplace(w.bus.address());
  ASSERT_TRUE(w.watcher->wait_items(1)) << w.log();
  EXPECT_EQ(w.watcher->items().front().service, w.service);
  EXPECT_EQ(w.menu(), ENGLISH_MENU);
  ASSERT_TRUE(w.activate(700, 890));
  EXPECT_TRUE(spin_until([&] { return w.flyout().has_value(); }, PAGE_WAIT_MS));
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests needs no world.
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  TrayWorld made;
  world = &made;
  if (!made.start(argc, argv)) {
    (lumeira::testing::unusable().empty() ? broken : skipped) = made.why_not;
  }
  const int code = RUN_ALL_TESTS();
  made.end();
  world = nullptr;
  return code;
}
