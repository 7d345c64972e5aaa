// The desktop layer behind the icons, found in stand-in shells of each layout, the sky
// windows attached to it, and the wallpaper layer placing them and placing them again.
#include "platform/windows/desktop_layer.hpp"

#include <gtest/gtest.h>

#include "desktop_harness.hpp"
#include "platform/windows/desktop_facts.hpp"
#include "platform/windows/text.hpp"
#include "wallpaper/layer.hpp"

namespace {

using namespace desktop_test;
using namespace lumeira;
using namespace lumeira::platform::windows;

// GetClassNameW returns 0 when it fails, so a failed read gives an empty name rather than a
// negative length for the wstring constructor; names longer than the 128-character buffer come
// back cut short.
std::wstring class_of(HWND window) {
  wchar_t name[128];
  const int length = GetClassNameW(window, name, 128);
  return std::wstring(name, length > 0 ? length : 0);
}

// The outer rectangle in screen coordinates; when GetWindowRect fails, the value-initialised RECT
// comes back as all zeros.
RECT rect_of(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return rect;
}

// The window's own visibility, whatever its (hidden) stand-in parent's.
bool shown(HWND window) { return (GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE) != 0; }

// EqualRect returns a BOOL, so any non-zero result counts as equal.
bool same(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != FALSE; }

// Formats a rectangle as left,top,right,bottom for failure messages: a 1920 by 1080 screen at the
// origin prints as 0,0,1920,1080.
std::string text(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}

// Matches the screens from read_screens to the primary monitor by their top-left corner only; when
// none matches, the test is marked failed but goes on with a value-initialised ScreenInfo.
wallpaper::ScreenInfo primary_screen() {
  const RECT r = primary_monitor();
  for (const auto& screen : read_screens()) {
    if (screen.x == r.left && screen.y == r.top) return screen;
  }
  ADD_FAILURE() << "the primary monitor is not among the screens read";
  return {};
}

// Passing nullptr to SetEnvironmentVariableW deletes LUMEIRA_LAYERED, so every test starts without
// it and a value set by one test cannot reach the next.
class DesktopLayer : public ::testing::Test {
 protected:
  void SetUp() override { SetEnvironmentVariableW(L"LUMEIRA_LAYERED", nullptr); }
  void TearDown() override { SetEnvironmentVariableW(L"LUMEIRA_LAYERED", nullptr); }
};

TEST_F(DesktopLayer, FoundInEachLayoutAfterAskingProgmanWhenNeeded) {
  struct Case {
    const char* what;
    Layout layout;
    std::optional<std::string> kind;
    int asked;  // how often Progman got the worker window's message
  };
  // Classic puts skies under the worker with no insert-after window, while both raised cases put
  // them under Progman just after the icon view; the silent layout is asked once and still yields
  // nothing.
  const Case cases[] = {
      {"classic: a WorkerW after the icon view's holder", Layout::classic, "classic", 1},
      {"raised from the start: no message needed", Layout::raised, "raised", 0},
      {"raised once Progman was asked", Layout::raised_on_asking, "raised", 1},
      {"Progman answers with nothing", Layout::silent, std::nullopt, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Scoped to one iteration, so each layout is looked up in a shell of its own.
    StandInShell shell(c.layout, primary_monitor());
    const auto layer = find_shell_layer();
    EXPECT_EQ(shell.asked(), c.asked);
    // An ASSERT inside the loop ends the whole test, not just this case, so layer and kind are
    // never dereferenced when only one of them is present.
    ASSERT_EQ(layer.has_value(), c.kind.has_value());
    if (!layer) continue;
    EXPECT_EQ(layer->kind, *c.kind);
    EXPECT_FALSE(layer->mirrored);
    // In this table every found kind other than classic is raised, so the else branch checks the
    // Progman placement.
    if (*c.kind == "classic") {
      EXPECT_EQ(layer->parent, shell.worker());
      EXPECT_EQ(layer->insert_after, nullptr);
    } else {
      EXPECT_EQ(layer->parent, shell.progman());
      EXPECT_EQ(layer->insert_after, shell.icon_view());
    }
  }
  // Without asking, the classic layout is not found until Progman made its worker window.
  {
    // With false, find_shell_layer sends no message itself: asked() stays at 0 until
    // ask_shell_for_layer, and only after that does the classic worker exist to be found.
    StandInShell shell(Layout::classic, primary_monitor());
    EXPECT_EQ(find_shell_layer(false), std::nullopt);
    ask_shell_for_layer();
    EXPECT_EQ(shell.asked(), 1);
    EXPECT_TRUE(find_shell_layer(false));
  }
  // With no Progman at all there is nothing to find.
  EXPECT_EQ(find_shell_layer(), std::nullopt);
}

// The hung layout never answers, so the lookup must end by itself. The bounds of 900 ms and 5 s
// leave room for timer slack around the one-second wait, yet still catch a wait that never ends.
TEST_F(DesktopLayer, AHungShellCostsOneSecondOfWaiting) {
  StandInShell shell(Layout::hung, primary_monitor());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(find_shell_layer(), std::nullopt);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, 900ms);
  EXPECT_LT(waited, 5s);
}

TEST_F(DesktopLayer, ClassicSkyIsAPlainChildOnTopOfTheWorkerCoveringItsScreen) {
  StandInShell shell(Layout::classic, primary_monitor());
  std::vector<std::pair<int, int>> sizes;
  SkyHost host;
  HWND filled = nullptr;
  // Called during create with the new window and its design; returning nullopt reports success,
  // and the captured handle is later compared with the one registered under the label.
  host.fill = [&](HWND window, const SkyWindowDesign& design) -> std::optional<std::string> {
    filled = window;
    EXPECT_EQ(design.label, "sky-1-0");
    return std::nullopt;
  };
  // Every reported size is recorded, but only the last one is checked, after messages have been
  // pumped until at least one arrives.
  host.resized = [&](HWND, int width, int height) { sizes.emplace_back(width, height); };
  WindowsDesktop desktop(host);
  desktop.ask_for_layer();  // as a placement does before it looks
  const auto layer = desktop.find_layer();
  ASSERT_EQ(layer, (wallpaper::LayerInfo{"classic", false}));

  // The script is passed through unchanged and reappears as the design's start_script below.
  ASSERT_EQ(desktop.create("sky-1-0", "window.__LUMEIRA_PLACE__ = {};"), std::nullopt);
  const HWND sky = sky_window("sky-1-0");
  ASSERT_NE(sky, nullptr);
  EXPECT_EQ(sky, filled);
  EXPECT_EQ(desktop.window("sky-1-0"), sky);
  EXPECT_EQ(class_of(sky), SKY_CLASS);
  wchar_t title[64];
  GetWindowTextW(sky, title, 64);
  EXPECT_STREQ(title, L"Lumeira sky");
  EXPECT_FALSE(shown(sky)) << "shown before it was attached";
  // sky_design looks the design up by label; after destroy it returns nullopt.
  const auto design = sky_design("sky-1-0");
  ASSERT_TRUE(design);
  EXPECT_EQ(design->page, "desktop/wallpaper.html");
  EXPECT_EQ(design->start_script, "window.__LUMEIRA_PLACE__ = {};");
  EXPECT_EQ(design->background, RGB(16, 22, 38));
  // Creating a label that already exists returns an error string and leaves the existing window
  // alone.
  EXPECT_NE(desktop.create("sky-1-0", ""), std::nullopt) << "a label made twice";

  const auto screen = primary_screen();
  ASSERT_EQ(desktop.attach("sky-1-0", 0, screen, *layer), std::nullopt);
  EXPECT_EQ(GetParent(sky), shell.worker());
  // GW_CHILD gives the first child in z-order, which is the topmost one, so the sky must be above
  // every other child of the worker.
  EXPECT_EQ(GetWindow(shell.worker(), GW_CHILD), sky) << "not the top child";
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(sky, GWL_STYLE));
  EXPECT_EQ(style & (WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN),
            DWORD{WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN});
  // No popup, caption or sizing frame: as a plain child, its outer rectangle is exactly the
  // screen's.
  EXPECT_EQ(style & (WS_POPUP | WS_CAPTION | WS_THICKFRAME), 0u);
  const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(sky, GWL_EXSTYLE));
  EXPECT_EQ(ex_style & (WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW),
            DWORD{WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW});
  // The fixture removed LUMEIRA_LAYERED, so a classic sky is neither layered nor click-through
  // here.
  EXPECT_EQ(ex_style & (WS_EX_LAYERED | WS_EX_TRANSPARENT), 0u);
  // RECT's right and bottom are one past the last pixel, so a 1920 by 1080 screen at 0,0 must give
  // {0,0,1920,1080}; the sums are cast to fit RECT's LONG fields.
  const RECT want{screen.x, screen.y, static_cast<LONG>(screen.x + screen.width),
                  static_cast<LONG>(screen.y + screen.height)};
  EXPECT_TRUE(same(rect_of(sky), want)) << text(rect_of(sky));
  EXPECT_TRUE(shown(sky));
  // The resize report goes through the message queue, so the queue is pumped until the resized
  // hook has recorded a size.
  pump_until([&] { return !sizes.empty(); });
  ASSERT_FALSE(sizes.empty());
  EXPECT_EQ(sizes.back(),
            std::make_pair(static_cast<int>(screen.width), static_cast<int>(screen.height)));
  EXPECT_EQ(desktop.state("sky-1-0"), wallpaper::SkyState::shown);

  // hide records that this code hid the sky, which is a separate state from shown and gone; show
  // returns it to shown.
  desktop.hide("sky-1-0");
  EXPECT_FALSE(shown(sky));
  EXPECT_EQ(desktop.state("sky-1-0"), wallpaper::SkyState::hidden_by_us);
  desktop.show("sky-1-0");
  EXPECT_TRUE(shown(sky));
  EXPECT_EQ(desktop.state("sky-1-0"), wallpaper::SkyState::shown);

  // destroy removes the window, its design and its label together, and state then reports gone.
  desktop.destroy("sky-1-0");
  EXPECT_FALSE(IsWindow(sky));
  EXPECT_EQ(sky_window("sky-1-0"), nullptr);
  EXPECT_EQ(sky_design("sky-1-0"), std::nullopt);
  EXPECT_EQ(desktop.state("sky-1-0"), wallpaper::SkyState::gone);
  // A second destroy of a label with no window must not fail or affect anything else.
  desktop.destroy("sky-1-0");  // a label with no window is skipped
}

// Under Progman the sky is layered and click-through, with LWA_ALPHA as its only flag and an alpha
// of 255, so it is drawn fully opaque while input passes through it.
TEST_F(DesktopLayer, RaisedSkyIsLayeredJustBelowTheIconView) {
  StandInShell shell(Layout::raised, primary_monitor());
  WindowsDesktop desktop;
  desktop.ask_for_layer();  // as a placement does before it looks
  const auto layer = desktop.find_layer();
  ASSERT_EQ(layer, (wallpaper::LayerInfo{"raised", false}));
  ASSERT_EQ(desktop.create("sky-1-0", ""), std::nullopt);
  ASSERT_EQ(desktop.attach("sky-1-0", 0, primary_screen(), *layer), std::nullopt);
  const HWND sky = desktop.window("sky-1-0");
  EXPECT_EQ(GetParent(sky), shell.progman());
  // GW_HWNDNEXT of the icon view is the sibling directly below it, so the sky sits just under the
  // icons and above every other child of Progman.
  EXPECT_EQ(GetWindow(shell.icon_view(), GW_HWNDNEXT), sky);
  const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(sky, GWL_EXSTYLE));
  EXPECT_EQ(ex_style & (WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT),
            DWORD{WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT});
  BYTE alpha = 0;
  DWORD flags = 0;
  ASSERT_TRUE(GetLayeredWindowAttributes(sky, nullptr, &alpha, &flags));
  EXPECT_EQ(alpha, 255);
  EXPECT_EQ(flags, DWORD{LWA_ALPHA});
}

// Only the exact string 1 turns layering on. The values true and 01 do not, and neither does
// leaving it unset; layered and transparent always come on or off together.
TEST_F(DesktopLayer, OnlyLayeredSetToOneMakesClassicSkiesLayered) {
  const std::pair<const wchar_t*, bool> cases[] = {
      {L"1", true}, {L"true", false}, {L"01", false}, {nullptr, false}};
  for (const auto& [value, layered] : cases) {
    SCOPED_TRACE(value ? narrow(value) : std::string("unset"));
    // Set before the shell and the desktop of this iteration are made; nullptr deletes the
    // variable for the unset case.
    SetEnvironmentVariableW(L"LUMEIRA_LAYERED", value);
    StandInShell shell(Layout::classic, primary_monitor());
    WindowsDesktop desktop;
    desktop.ask_for_layer();  // as a placement does before it looks
    const auto layer = desktop.find_layer();
    ASSERT_TRUE(layer);
    ASSERT_EQ(desktop.create("sky-1-0", ""), std::nullopt);
    ASSERT_EQ(desktop.attach("sky-1-0", 0, primary_screen(), *layer), std::nullopt);
    const auto ex_style =
        static_cast<DWORD>(GetWindowLongPtrW(desktop.window("sky-1-0"), GWL_EXSTYLE));
    EXPECT_EQ((ex_style & WS_EX_LAYERED) != 0, layered);
    EXPECT_EQ((ex_style & WS_EX_TRANSPARENT) != 0, layered);
  }
}

TEST_F(DesktopLayer, AMirroredParentStillHasTheSkyOverItsScreen) {
  // A worker wider than the screen, laid out right to left: x counts from its right edge, and
  // the sky must still cover exactly its own screen.
  RECT area = primary_monitor();
  // Widening the worker by 480 pixels past the screen makes mirrored client coordinates differ
  // from screen ones. If the screen's x were used unchanged in this right-to-left parent, the sky
  // would miss its screen by those 480 pixels.
  area.right += 480;
  StandInShell shell(Layout::classic, area, true);
  WindowsDesktop desktop;
  desktop.ask_for_layer();  // as a placement does before it looks
  const auto layer = desktop.find_layer();
  ASSERT_EQ(layer, (wallpaper::LayerInfo{"classic", true}));
  ASSERT_EQ(desktop.create("sky-1-0", ""), std::nullopt);
  const auto screen = primary_screen();
  ASSERT_EQ(desktop.attach("sky-1-0", 0, screen, *layer), std::nullopt);
  const RECT want{screen.x, screen.y, static_cast<LONG>(screen.x + screen.width),
                  static_cast<LONG>(screen.y + screen.height)};
  EXPECT_TRUE(same(rect_of(desktop.window("sky-1-0")), want))
      << text(rect_of(desktop.window("sky-1-0")));
}

// Resetting the shell takes the layer away after it was found, so attach reports that the layer is
// gone. The unknown label reports the window gone even with the layer gone, so attach checks the
// label first.
TEST_F(DesktopLayer, AttachingAfterTheLayerWentIsAnError) {
  auto shell = std::make_unique<StandInShell>(Layout::raised, primary_monitor());
  WindowsDesktop desktop;
  desktop.ask_for_layer();  // as a placement does before it looks
  const auto layer = desktop.find_layer();
  ASSERT_TRUE(layer);
  ASSERT_EQ(desktop.create("sky-1-0", ""), std::nullopt);
  shell.reset();
  EXPECT_EQ(desktop.attach("sky-1-0", 0, primary_screen(), *layer),
            std::optional<std::string>("the desktop layer is gone"));
  EXPECT_EQ(desktop.attach("sky-9-9", 0, primary_screen(), *layer),
            std::optional<std::string>("the window is gone"));
}

// The Windows desktop with its placement threads on the test's own desktop, as every thread
// of the application is on the user's.
class OnTestDesktop final : public wallpaper::Desktop {
 public:
  // Only this override joins the desktop before going on; every other member forwards straight to
  // windows.
  void ask_for_layer() override {
    join_own_desktop();
    windows.ask_for_layer();
  }
  std::optional<wallpaper::LayerInfo> find_layer() override { return windows.find_layer(); }
  std::vector<wallpaper::ScreenInfo> screens() override { return windows.screens(); }
  std::optional<wallpaper::Point> primary_position() override { return windows.primary_position(); }
  std::optional<std::string> create(const std::string& label, const std::string& script) override {
    return windows.create(label, script);
  }
  std::optional<std::string> attach(const std::string& label, std::size_t index,
                                    const wallpaper::ScreenInfo& screen,
                                    const wallpaper::LayerInfo& layer) override {
    return windows.attach(label, index, screen, layer);
  }
  void destroy(const std::string& label) override { windows.destroy(label); }
  void hide(const std::string& label) override { windows.hide(label); }
  void show(const std::string& label) override { windows.show(label); }
  wallpaper::SkyState state(const std::string& label) override { return windows.state(label); }
  // The single WindowsDesktop that every override forwards to.
  WindowsDesktop windows;
};

// The wallpaper layer over the Windows desktop, its user-interface thread the test's.
struct Placing {
  // Members are built in declaration order, so ui, lines and desktop exist before layer is built.
  // The lambda runs at once to build LayerSeams that capture this, and on destruction layer goes
  // first.
  explicit Placing(std::chrono::milliseconds watch_period = wallpaper::SKY_WATCH_PERIOD)
      : layer(desktop, [&] {
          wallpaper::LayerSeams seams;
          // UI tasks go into UiTasks, which the test drains itself while it pumps.
          seams.run_on_ui = [this](std::function<void()> task) { ui.run(std::move(task)); };
          seams.log = [this](std::string_view line) { lines.add(line); };
          seams.ui_bound = 3s;
          // Defaults to the library's SKY_WATCH_PERIOD; the sky-watch test passes a shorter
          // period.
          seams.watch_period = watch_period;
          return seams;
        }()) {}
  UiTasks ui;
  Lines lines;
  OnTestDesktop desktop;
  wallpaper::WallpaperLayer layer;
};

// For index 1 and a 1920 by 1080 screen at 1920,0 this gives: sky 1: 1920x1080 at 1920,0 (scale
// 1). The scale part is always 1 here.
std::string expected_line(std::size_t index, const wallpaper::ScreenInfo& screen) {
  return "sky " + std::to_string(index) + ": " + std::to_string(screen.width) + "x" +
         std::to_string(screen.height) + " at " + std::to_string(screen.x) + "," +
         std::to_string(screen.y) + " (scale 1)";
}

// For each layout, a placement with no delay must log the layer kind and one line per screen. The
// facts must then list one sky per screen, each with its screen's rectangle and the right parent.
TEST_F(DesktopLayer, PlacementLogsTheLayerAndEachScreen) {
  const auto screens = read_screens();
  ASSERT_FALSE(screens.empty());
  for (const auto& [layout, kind] :
       {std::pair{Layout::classic, "classic"}, std::pair{Layout::raised, "raised"}}) {
    SCOPED_TRACE(kind);
    StandInShell shell(layout, primary_monitor());
    Placing placing;
    WindowsDesktopFacts facts;
    // The facts are pointed at this iteration's layer and unhooked at its end, before placing is
    // destroyed.
    facts.set_layer(&placing.layer);
    placing.layer.request_placement(0ms);
    // The last screen's line ends the pumping, and wait_idle then lets the rest of the work finish
    // before the facts are read.
    const auto last = expected_line(screens.size() - 1, screens.back());
    ASSERT_TRUE(pump_until([&] { return placing.lines.has(last); }))
        << placing.lines.joined() << top_windows() << " asked " << shell.asked();
    placing.layer.wait_idle();
    EXPECT_TRUE(
        placing.lines.has(std::string("wallpaper layer: ") + kind + " (mirrored parent: false)"))
        << placing.lines.joined();
    const auto skies = facts.skies();
    ASSERT_EQ(skies.size(), screens.size());
    for (std::size_t i = 0; i < screens.size(); ++i) {
      EXPECT_TRUE(placing.lines.has(expected_line(i, screens[i]))) << placing.lines.joined();
      // The 1 is the placement's number: the sky-watch test expects sky-2-0 after a second
      // placement.
      EXPECT_EQ(skies[i].label, "sky-1-" + std::to_string(i));
      EXPECT_EQ(skies[i].rect,
                (pause::Rect{screens[i].x, screens[i].y,
                             static_cast<std::int32_t>(screens[i].x + screens[i].width),
                             static_cast<std::int32_t>(screens[i].y + screens[i].height)}));
      const HWND sky = sky_window(skies[i].label);
      ASSERT_NE(sky, nullptr);
      EXPECT_EQ(GetParent(sky), layout == Layout::classic ? shell.worker() : shell.progman());
      const auto design = sky_design(skies[i].label);
      ASSERT_TRUE(design);
      // rfind with position 0 can only match at the start, so this checks that the start script
      // opens with the index as its first JSON member.
      EXPECT_EQ(design->start_script.rfind(
                    "window.__LUMEIRA_PLACE__ = {\"index\":" + std::to_string(i) + ",", 0),
                0u)
          << design->start_script;
    }
    // The pause rules hide a sky through the facts.
    facts.set_sky_shown(skies[0].label, false);
    EXPECT_FALSE(shown(sky_window(skies[0].label)));
    facts.set_layer(nullptr);
  }
}

TEST_F(DesktopLayer, WithoutAShellThePlacementSaysSoAndMakesNothing) {
  Placing placing;
  placing.layer.request_placement(0ms);
  ASSERT_TRUE(pump_until([&] {
    return placing.lines.has("wallpaper layer not found; trying again in a minute");
  })) << placing.lines.joined();
  placing.layer.wait_idle();
  EXPECT_TRUE(placing.layer.screens().skies().empty());
  EXPECT_EQ(sky_window("sky-1-0"), nullptr);
}

TEST_F(DesktopLayer, ABusyShellNeverHoldsTheUserInterfaceThread) {
  // Progman makes its worker window only once the user-interface thread has run a task. Were
  // that thread the one waiting for Progman's answer, the task would run only after the wait
  // gave up, and the layer would be found too late.
  StandInShell shell(Layout::classic, primary_monitor());
  // Progman's answer is held until answer() runs, so the test controls which thread lets the
  // lookup finish.
  shell.hold_answers();
  Placing placing;
  placing.layer.request_placement(0ms);
  // Waits until the placement has sent its message, then queues the answer as a task for the UI
  // thread.
  ASSERT_TRUE(pump_until([&] { return shell.asked() == 1; }));
  placing.ui.run([&] { shell.answer(); });
  // Either log line ends the pumping, so a failure shows up in the check below instead of a
  // timeout here.
  ASSERT_TRUE(pump_until([&] {
    return placing.lines.has("wallpaper layer: classic (mirrored parent: false)") ||
           placing.lines.has("wallpaper layer not found; trying again in a minute");
  }));
  placing.layer.wait_idle();
  EXPECT_TRUE(placing.lines.has("wallpaper layer: classic (mirrored parent: false)"))
      << placing.lines.joined();
}

// Each case takes the first sky away from the worker after the watch has started. The watch must
// then place a fresh sky-2-0 under the worker exactly once, and the old window must be destroyed.
TEST_F(DesktopLayer, SkyWatchPlacesASkyThatLeftTheLayerAgain) {
  struct Case {
    const char* what;
    std::function<void(HWND sky)> take_away;
  };
  const Case cases[] = {
      {"destroyed from outside", [](HWND sky) { DestroyWindow(sky); }},
      {"moved to another parent", [](HWND sky) { SetParent(sky, nullptr); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StandInShell shell(Layout::classic, primary_monitor());
    Placing placing(300ms);  // longer than the delay of the placement it asks for
    placing.layer.request_placement(0ms);
    ASSERT_TRUE(pump_until([&] {
      return sky_window("sky-1-0") != nullptr && !placing.layer.screens().skies().empty();
    })) << placing.lines.joined();
    // Started only after the first sky exists and is listed, so the watch first sees a sky that is
    // in place.
    placing.layer.start_sky_watch();
    const HWND first = sky_window("sky-1-0");
    // Either way the worker loses the sky: it is destroyed outright, or SetParent with nullptr
    // moves it to the desktop.
    c.take_away(first);
    ASSERT_TRUE(pump_until([&] {
      const auto skies = placing.layer.screens().skies();
      return !skies.empty() && skies[0].label == "sky-2-0";
    })) << placing.lines.joined();
    placing.layer.wait_idle();
    // Exactly one log line shows that the watch reacted once, and not again on each later period.
    EXPECT_EQ(placing.lines.count("sky not in the desktop layer; placing it again"), 1u)
        << placing.lines.joined();
    EXPECT_FALSE(IsWindow(first)) << "the sky that left was not destroyed";
    EXPECT_EQ(sky_window("sky-1-0"), nullptr);
    const HWND again = sky_window("sky-2-0");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(GetParent(again), shell.worker());
    EXPECT_TRUE(shown(again));
  }
}

}  // namespace
