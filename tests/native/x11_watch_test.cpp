// The X11 watch against a real X server and window manager (Xvfb and openbox, started here),
// with windows made over plain XCB and driven with wmctrl and xdotool as a user's tools would.

#include "platform/linux/x11_watch.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "display.hpp"
#include "main_loop.hpp"

namespace {

using lumeira::pause::ForegroundFacts;
using lumeira::pause::MonitorFacts;
using lumeira::pause::Rect;
using lumeira::pause::ShellEvent;
using lumeira::pause::WindowKind;
using lumeira::platform::power_change;
using lumeira::platform::ReplacementSigns;
using lumeira::platform::X11Watch;
using lumeira::testing::spin_until;

constexpr Rect WHOLE_SCREEN{0, 0, 1440, 900};  // display.hpp's Xvfb screen

std::string hex(xcb_window_t window) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", window);
  return text;
}

/// Runs a tool to its end; whether it succeeded.
bool run(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const auto& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  gint status = 0;
  const bool started =
      g_spawn_sync(nullptr, argv.data(), nullptr,
                   static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                            G_SPAWN_STDERR_TO_DEV_NULL),
                   nullptr, nullptr, nullptr, nullptr, &status, nullptr);
  return started && g_spawn_check_wait_status(status, nullptr);
}

/// Polls `done` without running the main loop, so that whatever the watch is sent meanwhile
/// waits unread.
bool wait_outside_loop(const std::function<bool()>& done, int wait_ms = 10'000) {
  const gint64 end = g_get_monotonic_time() + gint64{wait_ms} * 1000;
  while (!done() && g_get_monotonic_time() < end) g_usleep(5'000);
  return done();
}

/// The test's own connection, the way any other client sees the display.
class Client {
 public:
  Client() : connection_(xcb_connect(nullptr, nullptr)) {
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_.get())).data;
  }
  bool ok() const { return xcb_connection_has_error(connection_.get()) == 0; }
  xcb_window_t root() const { return screen_->root; }

  xcb_atom_t atom(const std::string& name) {
    auto* c = connection_.get();
    std::unique_ptr<xcb_intern_atom_reply_t, Free> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  }

  /// A property's 32-bit values (empty when absent or the window is gone).
  std::vector<uint32_t> property(xcb_window_t window, const std::string& name) {
    auto* c = connection_.get();
    std::unique_ptr<xcb_get_property_reply_t, Free> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, atom(name), XCB_ATOM_ANY, 0, 64), nullptr));
    if (!reply || reply->format != 32) return {};
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    return {values, values + xcb_get_property_value_length(reply.get()) / 4};
  }

  void set_property(xcb_window_t window, const std::string& name, xcb_atom_t type,
                    const std::vector<uint32_t>& values) {
    xcb_change_property(connection_.get(), XCB_PROP_MODE_REPLACE, window, atom(name), type, 32,
                        static_cast<uint32_t>(values.size()), values.data());
    sync();
  }

  /// Waits until the server has done everything asked on this connection, so that other
  /// connections see it.
  void sync() {
    auto* c = connection_.get();
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  }

  /// A window of the given client size, with `type` set before it is mapped, once the
  /// window manager has taken it in.
  xcb_window_t window(uint16_t width, uint16_t height, const std::string& type = {},
                      const std::vector<uint32_t>& strut = {}, int16_t y = 0) {
    const xcb_window_t window = map(width, height, type, strut, y);
    EXPECT_TRUE(managed(window)) << "openbox did not take in " << hex(window);
    return window;
  }

  xcb_window_t map(uint16_t width, uint16_t height, const std::string& type = {},
                   const std::vector<uint32_t>& strut = {}, int16_t y = 0) {
    auto* c = connection_.get();
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t background = screen_->white_pixel;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root(), 0, y, width, height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, XCB_CW_BACK_PIXEL,
                      &background);
    if (!type.empty()) set_property(window, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, {atom(type)});
    if (!strut.empty()) set_property(window, "_NET_WM_STRUT_PARTIAL", XCB_ATOM_CARDINAL, strut);
    xcb_map_window(c, window);
    xcb_flush(c);
    return window;
  }

  /// Whether the window manager takes `window` in within `wait_ms`: ICCCM 4.1.3.1, it puts
  /// WM_STATE on the windows it manages.
  bool managed(xcb_window_t window, int wait_ms = 10'000) {
    return wait_outside_loop([&] { return !property(window, "WM_STATE").empty(); }, wait_ms);
  }

  /// Destroys `window` and waits until the server has done it.
  void destroy(xcb_window_t window) {
    xcb_destroy_window(connection_.get(), window);
    sync();
  }

  xcb_window_t active() {
    const auto values = property(root(), "_NET_ACTIVE_WINDOW");
    return values.empty() ? xcb_window_t{XCB_WINDOW_NONE} : values.front();
  }

  /// The window's outer rectangle as the window manager's frame (the root's child holding it)
  /// has it: measured without the frame extents the watch reads.
  Rect frame_rect(xcb_window_t window) {
    auto* c = connection_.get();
    for (;;) {
      std::unique_ptr<xcb_query_tree_reply_t, Free> tree(
          xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
      if (!tree) return {};
      if (tree->parent == root()) break;
      window = tree->parent;
    }
    std::unique_ptr<xcb_get_geometry_reply_t, Free> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    if (!geometry) return {};
    const int border = geometry->border_width;
    return {geometry->x, geometry->y, geometry->x + geometry->width + 2 * border,
            geometry->y + geometry->height + 2 * border};
  }

 private:
  struct Free {
    void operator()(void* memory) const { std::free(memory); }
  };
  struct Disconnect {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
  };
  std::unique_ptr<xcb_connection_t, Disconnect> connection_;
  const xcb_screen_t* screen_ = nullptr;
};

/// openbox, and the ones that replace it; all ended with the test program.
class WindowManager {
 public:
  /// Starts openbox (replacing the one running with `replace`) and waits until it is ready.
  bool start(bool replace) {
    const auto before = check();
    return spawn(replace) && ready(before);
  }

  /// Starts openbox and returns at once.
  bool spawn(bool replace) {
    std::vector<char*> argv{const_cast<char*>("openbox"), const_cast<char*>("--sm-disable")};
    if (replace) argv.push_back(const_cast<char*>("--replace"));
    argv.push_back(nullptr);
    GPid pid = 0;
    if (!g_spawn_async(
            nullptr, argv.data(), nullptr,
            static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                     G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
            nullptr, nullptr, &pid, nullptr))
      return false;
    pids_.push_back(pid);
    return true;
  }

  /// The root's _NET_SUPPORTING_WM_CHECK now.
  static std::vector<uint32_t> check() {
    Client client;
    return client.property(client.root(), "_NET_SUPPORTING_WM_CHECK");
  }

  /// Waits until a new openbox has put up a check window other than `before` and takes in
  /// new windows.
  static bool ready(const std::vector<uint32_t>& before) {
    Client client;
    if (!wait_outside_loop([&] {
          const auto now = client.property(client.root(), "_NET_SUPPORTING_WM_CHECK");
          return !now.empty() && now.front() != 0 && now != before;
        }))
      return false;
    // openbox puts up its check window before it is ready for new windows, and a window
    // mapped in between is never taken in: it is ready once it takes in one.
    for (int attempt = 0; attempt < 20; ++attempt) {
      const xcb_window_t probe = client.map(10, 10);
      const bool taken = client.managed(probe, 500);
      client.destroy(probe);
      if (taken) return true;
    }
    return false;
  }

  ~WindowManager() {
    for (const GPid pid : pids_) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }

 private:
  std::vector<GPid> pids_;
};

WindowManager* window_manager = nullptr;

class X11WatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(client.ok());
    std::string error;
    watch = X11Watch::open(
        std::getenv("DISPLAY"), [this](ShellEvent event) { raised.push_back(event); },
        [](std::string_view) {}, error);
    ASSERT_TRUE(watch) << error;
  }

  int count(ShellEvent event) const {
    return static_cast<int>(std::count(raised.begin(), raised.end(), event));
  }

  /// Runs the loop until a `foreground` event after now has come and the facts satisfy
  /// `wanted`; the facts last read.
  ForegroundFacts after_foreground(const std::function<bool(const ForegroundFacts&)>& wanted) {
    const int before = count(ShellEvent::foreground);
    ForegroundFacts facts;
    bool reached = false;  // kept once true: spin_until asks once more at the end
    spin_until([&] {
      if (reached || count(ShellEvent::foreground) == before) return reached;
      facts = watch->foreground();
      reached = wanted(facts);
      return reached;
    });
    EXPECT_GT(count(ShellEvent::foreground), before) << "no foreground event";
    return facts;
  }

  /// Runs the loop until the window manager has made `window` active and the watch has
  /// measured it where its frame is.
  ForegroundFacts until_active(xcb_window_t window) {
    ForegroundFacts facts;
    bool reached = false;  // kept once true: spin_until asks once more at the end
    spin_until([&] {
      if (reached || client.active() != window) return reached;
      facts = watch->foreground();
      reached = facts.exists && facts.rect == client.frame_rect(window);
      return reached;
    });
    EXPECT_TRUE(reached) << hex(window) << " did not become active as measured";
    return facts;
  }

  Client client;
  std::unique_ptr<X11Watch> watch;
  std::vector<ShellEvent> raised;
};

TEST_F(X11WatchTest, AnActivatedWindowIsMeasuredWithItsFrameAndFollowedAsItMoves) {
  const xcb_window_t first = client.window(300, 200);
  const xcb_window_t second = client.window(320, 240);
  until_active(second);

  ASSERT_TRUE(run({"wmctrl", "-i", "-a", hex(first)}));
  const ForegroundFacts facts = after_foreground([&](const ForegroundFacts& f) {
    return client.active() == first && f.rect == client.frame_rect(first);
  });
  EXPECT_TRUE(facts.exists);
  EXPECT_EQ(facts.kind, WindowKind::normal);
  EXPECT_TRUE(facts.visible);
  EXPECT_FALSE(facts.minimised || facts.fullscreen || facts.maximised);
  // The frame adds a title bar and borders to the client's 300 x 200.
  EXPECT_GT(facts.rect.right - facts.rect.left, 300);
  EXPECT_GT(facts.rect.bottom - facts.rect.top, 200);

  // A move changes only the frame's place: the client inside it does not move relative to
  // its parent.
  ASSERT_TRUE(run({"wmctrl", "-i", "-r", hex(first), "-e", "0,100,120,-1,-1"}));
  const ForegroundFacts moved = after_foreground(
      [&](const ForegroundFacts& f) { return f.rect.left == 100 && f.rect.top == 120; });
  EXPECT_EQ(moved.rect, client.frame_rect(first));
  EXPECT_EQ(moved.rect.right - moved.rect.left, facts.rect.right - facts.rect.left);
}

TEST_F(X11WatchTest, StateFlagsFollowTheWindowManager) {
  const xcb_window_t window = client.window(400, 300);
  until_active(window);
  const std::string id = hex(window);
  const struct {
    const char* change;
    std::function<bool(const ForegroundFacts&)> reached;
  } cases[] = {
      {"add,fullscreen",
       [](const ForegroundFacts& f) { return f.fullscreen && f.rect == WHOLE_SCREEN; }},
      {"remove,fullscreen", [](const ForegroundFacts& f) { return !f.fullscreen; }},
      {"add,maximized_vert,maximized_horz",
       [](const ForegroundFacts& f) { return f.maximised && !f.fullscreen; }},
      // One way only is not maximised.
      {"remove,maximized_horz", [](const ForegroundFacts& f) { return !f.maximised; }},
      {"remove,maximized_vert", [](const ForegroundFacts& f) { return !f.maximised; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    ASSERT_TRUE(run({"wmctrl", "-i", "-r", id, "-b", c.change}));
    const ForegroundFacts facts = after_foreground(c.reached);
    EXPECT_TRUE(c.reached(facts));
    EXPECT_TRUE(facts.exists && facts.visible && !facts.minimised);
  }
}

TEST_F(X11WatchTest, AMinimisedWindowIsHiddenAndNotVisible) {
  const xcb_window_t window = client.window(400, 300);
  until_active(window);
  ASSERT_TRUE(run({"xdotool", "windowminimize", hex(window)}));
  ASSERT_TRUE(spin_until([&] {
    const auto states = client.property(window, "_NET_WM_STATE");
    return std::count(states.begin(), states.end(), client.atom("_NET_WM_STATE_HIDDEN")) > 0 &&
           client.active() != window;
  }));
  // openbox gives the focus away from an iconified window; window managers that keep it
  // active leave the root naming it, as here.
  client.set_property(client.root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, {window});
  const ForegroundFacts facts =
      after_foreground([](const ForegroundFacts& f) { return f.exists && f.minimised; });
  EXPECT_TRUE(facts.minimised);
  EXPECT_FALSE(facts.visible);
}

TEST_F(X11WatchTest, TheWindowTypeGivesTheKind) {
  const struct {
    const char* type;
    WindowKind kind;
  } cases[] = {
      {"_NET_WM_WINDOW_TYPE_DESKTOP", WindowKind::desktop},
      {"_NET_WM_WINDOW_TYPE_DOCK", WindowKind::dock},
      {"_NET_WM_WINDOW_TYPE_DIALOG", WindowKind::normal},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    const xcb_window_t window = client.window(200, 100, c.type);
    // openbox need not hand the focus to a desktop or a dock; naming it active is enough.
    client.set_property(client.root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, {window});
    const ForegroundFacts facts = after_foreground([&](const ForegroundFacts& f) {
      return f.exists && f.kind == c.kind && f.rect == client.frame_rect(window);
    });
    EXPECT_EQ(facts.kind, c.kind);
    client.destroy(window);
  }
}

TEST_F(X11WatchTest, AnActiveWindowThatHasGoneDoesNotExist) {
  const xcb_window_t window = client.window(300, 200);
  until_active(window);
  // Gone between reading the root's active window and measuring it: the root still names it.
  client.destroy(window);
  ASSERT_TRUE(wait_outside_loop([&] {
    const auto listed = client.property(client.root(), "_NET_CLIENT_LIST");
    return std::find(listed.begin(), listed.end(), window) == listed.end();
  }));  // openbox is done with it, and names no other active window after this
  client.set_property(client.root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, {window});
  EXPECT_FALSE(watch->foreground().exists);
  after_foreground([](const ForegroundFacts& f) { return !f.exists; });
}

TEST_F(X11WatchTest, ABurstOfActivationsRaisesFewEventsAndEndsOnTheLastWindow) {
  std::vector<xcb_window_t> windows;
  for (uint16_t i = 0; i < 10; ++i) windows.push_back(client.window(200 + 10 * i, 150 + 10 * i));
  until_active(windows.back());

  const int before = count(ShellEvent::foreground);
  // All ten while the watch's loop is not running, as a fast alt-tab would pile them up.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it)
    ASSERT_TRUE(run({"wmctrl", "-i", "-a", hex(*it)}));
  ASSERT_TRUE(wait_outside_loop([&] { return client.active() == windows.front(); }));
  // The first wake finds them all queued, and raises once for all.
  const ForegroundFacts facts = after_foreground(
      [&](const ForegroundFacts& f) { return f.rect == client.frame_rect(windows.front()); });
  EXPECT_EQ(count(ShellEvent::foreground) - before, 1)
      << "the queued activations were not coalesced";
  EXPECT_EQ(facts.rect, client.frame_rect(windows.front()));
}

TEST_F(X11WatchTest, APanelsStrutNarrowsTheWorkArea) {
  ASSERT_EQ(watch->monitors(), (std::vector<MonitorFacts>{{WHOLE_SCREEN, WHOLE_SCREEN}}));
  // A 40-pixel panel along the bottom: left, right, top, bottom, then the start and end of
  // each edge's part (_NET_WM_STRUT_PARTIAL).
  const std::vector<uint32_t> strut{0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0, 1439};
  int before = count(ShellEvent::screens_changed);
  const xcb_window_t panel = client.window(1440, 40, "_NET_WM_WINDOW_TYPE_DOCK", strut, 860);
  const Rect narrowed{0, 0, 1440, 860};
  EXPECT_TRUE(spin_until([&] {
    return count(ShellEvent::screens_changed) > before &&
           watch->monitors() == std::vector<MonitorFacts>{{WHOLE_SCREEN, narrowed}};
  }));

  before = count(ShellEvent::screens_changed);
  client.destroy(panel);
  EXPECT_TRUE(spin_until([&] {
    return count(ShellEvent::screens_changed) > before &&
           watch->monitors() == std::vector<MonitorFacts>{{WHOLE_SCREEN, WHOLE_SCREEN}};
  }));

  // Another client's word, without any window manager's part in it.
  before = count(ShellEvent::screens_changed);
  ASSERT_TRUE(run({"xprop", "-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA",
                   "0, 30, 1440, 870"}));
  EXPECT_TRUE(spin_until([&] {
    return count(ShellEvent::screens_changed) > before &&
           watch->monitors() == std::vector<MonitorFacts>{{WHOLE_SCREEN, {0, 30, 1440, 900}}};
  }));
  // The same values written again are no change.
  before = count(ShellEvent::screens_changed);
  ASSERT_TRUE(run({"xprop", "-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA",
                   "0, 30, 1440, 870"}));
  spin_until([&] { return count(ShellEvent::screens_changed) > before; }, 1'000);
  EXPECT_EQ(count(ShellEvent::screens_changed), before);

  // Openbox's own work area again, for the tests after this one.
  ASSERT_TRUE(run({"xprop", "-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA",
                   "0, 0, 1440, 900"}));
  EXPECT_TRUE(spin_until([&] { return count(ShellEvent::screens_changed) > before; }));
}

TEST_F(X11WatchTest, AReplacedWindowManagerIsToldOnce) {
  const xcb_window_t window = client.window(300, 200);
  until_active(window);
  const auto before = WindowManager::check();
  // The new openbox writes the whole screen as the work area (there are no panels): a screen
  // change only if something else was written there before.
  auto area = client.property(client.root(), "_NET_WORKAREA");
  area.resize(4);
  const int screens_expected =
      count(ShellEvent::screens_changed) + (area == std::vector<uint32_t>{0, 0, 1440, 900} ? 0 : 1);
  // With the loop running meanwhile, as the application's would be.
  ASSERT_TRUE(window_manager->spawn(/*replace=*/true));
  EXPECT_TRUE(spin_until([&] {
    const auto now = client.property(client.root(), "_NET_SUPPORTING_WM_CHECK");
    return count(ShellEvent::explorer_restarted) >= 1 && !now.empty() && now != before;
  }));
  // Both of its signs are on the wire by now; a second event would follow at once.
  spin_until([&] { return count(ShellEvent::explorer_restarted) > 1; }, 1'000);
  EXPECT_EQ(count(ShellEvent::explorer_restarted), 1);
  // The new manager writes the same work area again: no screen changed, so the restart's own
  // placement is the only one.
  EXPECT_EQ(count(ShellEvent::screens_changed), screens_expected);
  ASSERT_TRUE(WindowManager::ready(before));

  // The new manager framed the window anew; moves of the new frame are followed.
  ASSERT_TRUE(run({"wmctrl", "-i", "-a", hex(window)}));
  until_active(window);
  ASSERT_TRUE(run({"wmctrl", "-i", "-r", hex(window), "-e", "0,200,150,-1,-1"}));
  const ForegroundFacts moved = after_foreground(
      [](const ForegroundFacts& f) { return f.rect.left == 200 && f.rect.top == 150; });
  EXPECT_EQ(moved.rect, client.frame_rect(window));
}

TEST(X11WatchOpen, ADisplayThatCannotBeOpenedGivesNoneAndSaysWhich) {
  std::string error;
  const auto watch = X11Watch::open(
      ":9999", [](ShellEvent) {}, [](std::string_view) {}, error);
  EXPECT_EQ(watch, nullptr);
  EXPECT_NE(error.find(":9999"), std::string::npos) << error;
}

TEST(X11WatchPower, OnlyAChangeOfTheDisplaysPowerIsTold) {
  const struct {
    std::optional<bool> was_on;
    bool on;
    std::optional<ShellEvent> told;
  } cases[] = {
      {std::nullopt, true, std::nullopt},   // the first reading
      {std::nullopt, false, std::nullopt},  // the first reading, off already
      {true, true, std::nullopt},          {true, false, ShellEvent::pause},
      {false, false, std::nullopt},  // standby to off is still off
      {false, true, ShellEvent::resume},
  };
  for (const auto& c : cases)
    EXPECT_EQ(power_change(c.was_on, c.on), c.told) << c.was_on.value_or(false) << " -> " << c.on;
}

TEST(X11WatchReplacement, SignsWithinMomentsOfACountedOneAreTheSameReplacement) {
  using namespace std::chrono_literals;
  const std::chrono::steady_clock::time_point t0{1h};
  ReplacementSigns signs;
  EXPECT_TRUE(signs.is_new(t0));
  EXPECT_FALSE(signs.is_new(t0 + 10ms));
  EXPECT_FALSE(signs.is_new(t0 + 2900ms));
  EXPECT_TRUE(signs.is_new(t0 + 3100ms));  // a second replacement
  // Measured from the counted sign, not the latest: a manager that keeps restarting is
  // still heard every few seconds.
  EXPECT_FALSE(signs.is_new(t0 + 5s));
  EXPECT_TRUE(signs.is_new(t0 + 6200ms));
}

}  // namespace

int main(int argc, char** argv) {
  // Listing the tests (as CTest does at build time) needs no display.
  bool listing = false;
  for (int i = 1; i < argc; ++i) listing = listing || std::string(argv[i]) == "--gtest_list_tests";
  testing::InitGoogleTest(&argc, argv);
  if (listing) return RUN_ALL_TESTS();
  // A display of our own: the window manager's part is under test, and it must be ours.
  setenv("LUMEIRA_TEST_OWN_DISPLAY", "1", 1);
  lumeira::testing::VirtualDisplay display;
  WindowManager manager;
  window_manager = &manager;
  if (!manager.start(/*replace=*/false)) {
    std::fprintf(stderr, "openbox did not start\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}
