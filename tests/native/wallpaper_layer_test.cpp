#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <future>
#include <map>

#include "wallpaper/layer.hpp"

namespace {

using namespace lumeira::wallpaper;
using namespace std::chrono_literals;

// A user-interface thread of its own: tasks run in order, one at a time.
class FakeUi {
 public:
  FakeUi() : thread_([this] { loop(); }) {}
  ~FakeUi() {
    {
      std::lock_guard guard(lock_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  void run(std::function<void()> task) {
    {
      std::lock_guard guard(lock_);
      tasks_.push_back(std::move(task));
    }
    wake_.notify_all();
  }
  // Waits until every task handed over so far has run.
  void drain() {
    std::promise<void> done;
    run([&] { done.set_value(); });
    done.get_future().wait();
  }

 private:
  void loop() {
    std::unique_lock guard(lock_);
    for (;;) {
      wake_.wait(guard, [this] { return stopping_ || !tasks_.empty(); });
      if (tasks_.empty()) return;
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      guard.unlock();
      task();
      guard.lock();
    }
  }
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::thread thread_;
};

// A desktop in memory: windows by label with their state, and a journal of calls.
class FakeDesktop : public Desktop {
 public:
  std::optional<LayerInfo> layer = LayerInfo{"desktop", false};
  std::vector<ScreenInfo> screen_list = {{1920, 1080, 0, 0, {0, 0, 1920, 1048}, 1.0},
                                         {1280, 1024, 1920, 0, {1920, 0, 1280, 1024}, 2.0}};
  std::optional<Point> primary = Point{1920, 0};
  std::map<std::string, std::string> fail_create;  // label -> error
  std::map<std::string, std::string> fail_attach;
  std::string slow_attach;  // this label's attach waits for `release`
  std::promise<void> release;

  std::optional<LayerInfo> find_layer() override { return layer; }
  std::vector<ScreenInfo> screens() override { return screen_list; }
  std::optional<Point> primary_position() override { return primary; }
  std::optional<std::string> create(const std::string& label, const std::string& script) override {
    note("create " + label);
    if (fail_create.contains(label)) return fail_create[label];
    std::lock_guard guard(lock_);
    windows_[label] = SkyState::hidden_by_us;
    scripts_[label] = script;
    return std::nullopt;
  }
  std::optional<std::string> attach(const std::string& label, std::size_t, const ScreenInfo&,
                                    const LayerInfo&) override {
    note("attach " + label);
    if (label == slow_attach) release.get_future().wait();
    if (fail_attach.contains(label)) return fail_attach[label];
    set(label, SkyState::shown);
    return std::nullopt;
  }
  void destroy(const std::string& label) override {
    note("destroy " + label);
    std::lock_guard guard(lock_);
    windows_.erase(label);
  }
  void hide(const std::string& label) override {
    note("hide " + label);
    set(label, SkyState::hidden_by_us);
  }
  void show(const std::string& label) override {
    note("show " + label);
    set(label, SkyState::shown);
  }
  SkyState state(const std::string& label) override {
    std::lock_guard guard(lock_);
    const auto found = windows_.find(label);
    return found == windows_.end() ? SkyState::gone : found->second;
  }

  void set(const std::string& label, SkyState state) {
    std::lock_guard guard(lock_);
    if (state == SkyState::gone) {
      windows_.erase(label);
    } else if (windows_.contains(label)) {
      windows_[label] = state;
    }
  }
  std::string script(const std::string& label) {
    std::lock_guard guard(lock_);
    return scripts_[label];
  }
  std::vector<std::string> journal() {
    std::lock_guard guard(lock_);
    return journal_;
  }
  std::vector<std::string> labels() {
    std::lock_guard guard(lock_);
    std::vector<std::string> out;
    for (const auto& [label, state] : windows_) out.push_back(label);
    return out;
  }

 private:
  void note(std::string call) {
    std::lock_guard guard(lock_);
    journal_.push_back(std::move(call));
  }
  std::mutex lock_;
  std::map<std::string, SkyState> windows_;
  std::map<std::string, std::string> scripts_;
  std::vector<std::string> journal_;
};

class Log {
 public:
  void operator()(std::string_view text) {
    std::lock_guard guard(lock_);
    lines_.emplace_back(text);
    changed_.notify_all();
  }
  std::vector<std::string> lines() {
    std::lock_guard guard(lock_);
    return lines_;
  }
  // Waits (generously) for a line; answers whether it came.
  bool wait_for(const std::string& line) {
    std::unique_lock guard(lock_);
    return changed_.wait_for(
        guard, 30s, [&] { return std::find(lines_.begin(), lines_.end(), line) != lines_.end(); });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
};

struct Rig {
  FakeUi ui;
  FakeDesktop desktop;
  Log log;
  std::unique_ptr<WallpaperLayer> layer;
  explicit Rig(LayerSeams seams = {}) {
    seams.run_on_ui = [this](std::function<void()> task) { ui.run(std::move(task)); };
    seams.log = [this](std::string_view text) { log(text); };
    if (seams.ui_bound == UI_BOUND) seams.ui_bound = 10s;
    layer = std::make_unique<WallpaperLayer>(desktop, std::move(seams));
  }
  ~Rig() {
    layer.reset();
    ui.drain();
  }
  void place_now() {
    layer->request_placement(0ns);
    layer->wait_idle();
  }
};

TEST(WallpaperLayer, PlacesOneSkyPerScreenAndRecordsIt) {
  Rig rig;
  rig.place_now();
  EXPECT_EQ(rig.log.lines(), (std::vector<std::string>{
                                 "wallpaper layer: desktop (mirrored parent: false)",
                                 "sky 0: 1920x1080 at 0,0 (scale 1)",
                                 "sky 1: 1280x1024 at 1920,0 (scale 2)",
                             }));
  EXPECT_EQ(rig.layer->screens().skies(),
            (std::vector<WallpaperWindow>{{"sky-1-0", "desktop", 0, 0, 1920, 1080},
                                          {"sky-1-1", "desktop", 1920, 0, 3200, 1024}}));
  EXPECT_EQ(
      rig.desktop.script("sky-1-0"),
      R"(window.__LUMEIRA_PLACE__ = {"index":0,"primary":false,"safeArea":{"x":0.0,"y":0.0,"width":1920.0,"height":1048.0}};)");
  EXPECT_EQ(
      rig.desktop.script("sky-1-1"),
      R"(window.__LUMEIRA_PLACE__ = {"index":1,"primary":true,"safeArea":{"x":0.0,"y":0.0,"width":640.0,"height":512.0}};)");
}

TEST(WallpaperLayer, EachPlacementDestroysThePreviousGenerationFirst) {
  Rig rig;
  rig.place_now();
  rig.desktop.screen_list.pop_back();
  rig.place_now();
  const auto journal = rig.desktop.journal();
  const std::vector<std::string> second(journal.begin() + 4, journal.end());
  EXPECT_EQ(second, (std::vector<std::string>{"destroy sky-1-0", "destroy sky-1-1",
                                              "create sky-2-0", "attach sky-2-0"}));
  EXPECT_EQ(rig.desktop.labels(), std::vector<std::string>{"sky-2-0"});
  // The one screen left is not at the named primary corner, so it is not primary.
  EXPECT_NE(rig.desktop.script("sky-2-0").find(R"("primary":false)"), std::string::npos);
}

TEST(WallpaperLayer, NoLayerOrNoScreensEndsThePlacementEarly) {
  struct Case {
    std::optional<LayerInfo> layer;
    std::vector<ScreenInfo> screens;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {std::nullopt, {{800, 600, 0, 0, {0, 0, 800, 600}, 1}}, {std::string(LAYER_NOT_FOUND)}},
      {LayerInfo{"background", true},
       {},
       {"wallpaper layer: background (mirrored parent: true)", std::string(NO_SCREENS)}},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.desktop.layer = c.layer;
    rig.desktop.screen_list = c.screens;
    rig.place_now();
    EXPECT_EQ(rig.log.lines(), c.lines);
    EXPECT_TRUE(rig.desktop.labels().empty());
    // With nothing placed, the next sky-watch round asks for a placement.
    EXPECT_TRUE(rig.layer->check_skies());
  }
}

// The pause rules forget what the old windows were told before anything is destroyed, and
// are evaluated once the new windows stand; a placement that ends early evaluates nothing.
TEST(WallpaperLayer, PlacementForgetsWhatWasToldAndEvaluatesThePauseRulesAfter) {
  for (const bool layer_found : {true, false}) {
    LayerSeams seams;
    Log* log = nullptr;
    seams.forget_told = [&log] { (*log)("forget told"); };
    seams.evaluate_pause = [&log] { (*log)("evaluate pause"); };
    Rig rig(std::move(seams));
    log = &rig.log;
    if (!layer_found) rig.desktop.layer.reset();
    rig.place_now();
    const auto expected =
        layer_found ? std::vector<std::string>{"forget told",
                                               "wallpaper layer: desktop (mirrored parent: false)",
                                               "sky 0: 1920x1080 at 0,0 (scale 1)",
                                               "sky 1: 1280x1024 at 1920,0 (scale 2)",
                                               "evaluate pause"}
                    : std::vector<std::string>{"forget told", std::string(LAYER_NOT_FOUND)};
    EXPECT_EQ(rig.log.lines(), expected);
  }
}

TEST(WallpaperLayer, AScreenThatFailsIsLoggedAndTheOthersArePlaced) {
  Rig rig;
  rig.desktop.screen_list.push_back({800, 600, -800, 0, {-800, 0, 800, 600}, 1.0});
  rig.desktop.fail_create["sky-1-0"] = "no webview";
  rig.desktop.fail_attach["sky-1-1"] = "BadWindow";
  rig.place_now();
  EXPECT_EQ(rig.log.lines(), (std::vector<std::string>{
                                 "wallpaper layer: desktop (mirrored parent: false)",
                                 "sky window 0 not made: no webview",
                                 "sky 1 not placed: BadWindow",
                                 "sky 2: 800x600 at -800,0 (scale 1)",
                             }));
  ASSERT_EQ(rig.layer->screens().skies().size(), 1u);
  EXPECT_EQ(rig.layer->screens().skies()[0].label, "sky-1-2");
  // The window that could not be attached does not outlive the next placement.
  rig.desktop.fail_attach.clear();
  rig.place_now();
  EXPECT_EQ(rig.desktop.labels(), (std::vector<std::string>{"sky-2-0", "sky-2-1", "sky-2-2"}));
}

TEST(WallpaperLayer, AttachingThatOutlastsTheBoundTimesOutAndIsCleanedUpLater) {
  LayerSeams seams;
  seams.ui_bound = 200ms;
  Rig rig(std::move(seams));
  rig.desktop.slow_attach = "sky-1-0";
  rig.layer->request_placement(0ns);
  ASSERT_TRUE(rig.log.wait_for("sky 0: placing timed out"));
  rig.desktop.release.set_value();
  rig.layer->wait_idle();
  EXPECT_EQ(rig.log.lines().back(), "sky 1: 1280x1024 at 1920,0 (scale 2)");
  ASSERT_EQ(rig.layer->screens().skies().size(), 1u);
  EXPECT_EQ(rig.layer->screens().skies()[0].label, "sky-1-1");
  rig.desktop.slow_attach.clear();
  rig.place_now();
  EXPECT_EQ(rig.desktop.labels(), (std::vector<std::string>{"sky-2-0", "sky-2-1"}));
}

TEST(WallpaperLayer, RequestsWithinTheDelayCollapseIntoTheLast) {
  std::promise<void> gate;
  std::shared_future<void> open = gate.get_future().share();
  std::vector<std::chrono::nanoseconds> delays;
  std::mutex delays_lock;
  LayerSeams seams;
  seams.sleep = [&](std::chrono::nanoseconds span) {
    {
      std::lock_guard guard(delays_lock);
      delays.push_back(span);
    }
    open.wait();
  };
  Rig rig(std::move(seams));
  for (int i = 0; i < 3; ++i) rig.layer->request_placement(SCREENS_CHANGED_DELAY);
  gate.set_value();
  rig.layer->wait_idle();
  EXPECT_EQ(delays, std::vector<std::chrono::nanoseconds>(3, SCREENS_CHANGED_DELAY));
  EXPECT_EQ(rig.desktop.labels(), (std::vector<std::string>{"sky-3-0", "sky-3-1"}));
  EXPECT_EQ(rig.desktop.journal().size(), 4u);  // one placement: two creations, two attachments
}

TEST(WallpaperLayer, APlacementOvertakenWhileWaitingForTheLockIsDropped) {
  Rig rig;
  const auto first = rig.layer->screens().raise_generation();
  rig.layer->screens().raise_generation();
  rig.layer->place(first);
  EXPECT_TRUE(rig.desktop.journal().empty());
  EXPECT_TRUE(rig.log.lines().empty());
}

TEST(WallpaperLayer, WatchDecision) {
  using enum SkyState;
  struct Case {
    std::vector<SkyState> states;
    bool place;
  };
  const Case cases[] = {
      {{}, true},
      {{shown, shown}, false},
      {{shown, hidden_by_us}, false},
      {{shown, unmapped}, true},
      {{gone, shown}, true},
      {{hidden_by_us}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(needs_placing(c.states), c.place) << c.states.size();
}

TEST(WallpaperLayer, SkyWatchPlacesAgainWhenAWindowIsLost) {
  for (const auto lost : {SkyState::gone, SkyState::unmapped}) {
    Rig rig;
    rig.place_now();
    EXPECT_FALSE(rig.layer->check_skies());
    rig.layer->restore_desktop_picture();
    EXPECT_EQ(rig.desktop.state("sky-1-0"), SkyState::hidden_by_us);
    EXPECT_EQ(rig.desktop.state("sky-1-1"), SkyState::hidden_by_us);
    EXPECT_FALSE(rig.layer->check_skies()) << "windows we hid are not lost";
    rig.desktop.set("sky-1-1", lost);
    EXPECT_TRUE(rig.layer->check_skies());
    rig.layer->wait_idle();
    EXPECT_EQ(rig.log.lines()[3], SKY_LEFT_LAYER);
    EXPECT_EQ(rig.desktop.labels(), (std::vector<std::string>{"sky-2-0", "sky-2-1"}));
  }
}

TEST(WallpaperLayer, SkyWatchThreadChecksEveryPeriod) {
  LayerSeams seams;
  seams.watch_period = 300ms;  // longer than the watch's own delay, as in the real one
  Rig rig(std::move(seams));
  rig.place_now();
  rig.layer->start_sky_watch();
  rig.desktop.set("sky-1-0", SkyState::gone);
  ASSERT_TRUE(rig.log.wait_for(std::string(SKY_LEFT_LAYER)));
  // The placement the watch asked for puts both screens back under a newer generation.
  const auto replaced = [&] {
    const auto skies = rig.layer->screens().skies();
    return skies.size() == 2u && skies[0].label != "sky-1-0" && skies[1].label != "sky-1-1";
  };
  for (int i = 0; i < 3000 && !replaced(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(replaced());
  EXPECT_EQ(rig.desktop.state(rig.layer->screens().skies().at(0).label), SkyState::shown);
}

}  // namespace
