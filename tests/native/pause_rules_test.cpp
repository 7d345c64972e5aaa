// The pause rules as plain decisions: which screen the active window covers, when the sky is
// off, and what an evaluation tells, hides and shows. Also built under ThreadSanitizer.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <thread>

#include "pause/rules.hpp"

namespace {

using lumeira::pause::covered_monitor;
using lumeira::pause::ForegroundFacts;
using lumeira::pause::MonitorFacts;
using lumeira::pause::Pause;
using lumeira::pause::Rect;
using lumeira::pause::Sky;
using lumeira::pause::WindowKind;

// Two 1920 × 1080 screens side by side; a 40-pixel panel at the bottom of the first.
const Rect LEFT{0, 0, 1920, 1080};
const Rect RIGHT{1920, 0, 3840, 1080};
const std::vector<MonitorFacts> SCREENS = {{LEFT, {0, 0, 1920, 1040}}, {RIGHT, RIGHT}};

ForegroundFacts window(Rect rect) {
  ForegroundFacts facts;
  facts.exists = true;
  facts.visible = true;
  facts.rect = rect;
  return facts;
}

TEST(PauseRules, WhichScreenTheActiveWindowCovers) {
  auto fullscreen = window(RIGHT);
  fullscreen.fullscreen = true;
  auto maximised = window({0, 0, 1920, 1040});  // leaves the panel visible
  maximised.maximised = true;
  auto minimised = maximised;
  minimised.minimised = true;
  auto unmapped = maximised;
  unmapped.visible = false;
  auto desktop = window(LEFT);
  desktop.kind = WindowKind::desktop;
  auto dock = window({0, 1040, 1920, 1080});
  dock.kind = WindowKind::dock;
  auto gone = maximised;
  gone.exists = false;
  auto straddling = window({1800, 100, 3000, 900});  // mostly on the right
  straddling.maximised = true;

  const struct {
    const char* name;
    ForegroundFacts facts;
    std::optional<Rect> covered;
  } cases[] = {
      {"fullscreen on the second screen", fullscreen, RIGHT},
      {"maximised, the panel still visible", maximised, LEFT},
      {"contains the work area without being maximised", window({-8, -30, 1928, 1048}), LEFT},
      {"one pixel short of the work area", window({1, 0, 1920, 1040}), std::nullopt},
      {"an ordinary window", window({100, 100, 900, 700}), std::nullopt},
      {"minimised", minimised, std::nullopt},
      {"unmapped", unmapped, std::nullopt},
      {"the desktop", desktop, std::nullopt},
      {"a dock", dock, std::nullopt},
      {"vanished while measured", gone, std::nullopt},
      {"on no screen", window({5000, 0, 6920, 1080}), std::nullopt},
      {"across two screens: the one it overlaps most", straddling, RIGHT},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(covered_monitor(c.facts, SCREENS), c.covered) << c.name;
  }
  auto fills = window(LEFT);
  fills.fullscreen = true;
  EXPECT_EQ(covered_monitor(fills, {}), std::nullopt) << "no screens known";
}

TEST(PauseRules, OffByTheSwitchOrOnBattery) {
  int reads = 0;
  auto reader = [&reads](std::optional<bool> answer) {
    return [&reads, answer] {
      ++reads;
      return answer;
    };
  };
  const struct {
    bool shows, on_battery_rule;
    std::optional<bool> battery;
    bool off;
    int reads;
  } cases[] = {
      {true, false, true, false, 0},          // the rule is off: power is not read
      {false, false, false, true, 0},         // switched off
      {false, true, false, true, 0},          // switched off: power is not read either
      {true, true, true, true, 1},            // on battery
      {true, true, false, false, 1},          // on mains
      {true, true, std::nullopt, false, 1},   // a failed read counts as mains
  };
  for (const auto& c : cases) {
    reads = 0;
    EXPECT_EQ(lumeira::pause::sky_off(c.shows, c.on_battery_rule, reader(c.battery)), c.off);
    EXPECT_EQ(reads, c.reads);
  }
  EXPECT_FALSE(lumeira::pause::sky_off(true, true, {})) << "no power reader";
}

TEST(PauseRules, StateWords) {
  EXPECT_EQ(lumeira::pause::state_word(true, true), "hidden");
  EXPECT_EQ(lumeira::pause::state_word(false, true), "paused");
  EXPECT_EQ(lumeira::pause::state_word(false, false), "drawing");
}

// Everything an evaluation did, in order.
struct Record {
  std::mutex lock;
  std::vector<std::string> lines;
  lumeira::pause::Actions actions() {
    auto add = [this](std::string line) {
      std::lock_guard guard(lock);
      lines.push_back(std::move(line));
    };
    lumeira::pause::Actions a;
    a.tell = [add](const std::string& label, bool paused) {
      add((paused ? "pause " : "resume ") + label);
    };
    a.set_shown = [add](const std::string& label, bool shown) {
      add((shown ? "show " : "hide ") + label);
    };
    a.restore_desktop_picture = [add] { add("restore"); };
    a.log = [add](std::string_view text) { add("log " + std::string(text)); };
    return a;
  }
  std::vector<std::string> take() {
    std::lock_guard guard(lock);
    return std::exchange(lines, {});
  }
};

using Lines = std::vector<std::string>;

TEST(PauseRules, EachWindowIsToldOnlyWhenItsStateChanges) {
  Pause pause;
  Record r;
  const std::vector<Sky> skies = {{"sky-1-0", LEFT}, {"sky-1-1", RIGHT}};
  using lumeira::pause::evaluate;

  // First evaluation: every window is told, none is hidden.
  evaluate(pause, skies, false, std::nullopt, r.actions());
  EXPECT_EQ(r.take(), (Lines{"resume sky-1-0", "log sky-1-0: drawing", "resume sky-1-1",
                             "log sky-1-1: drawing"}));
  evaluate(pause, skies, false, std::nullopt, r.actions());
  EXPECT_EQ(r.take(), Lines{}) << "nothing changed, nothing sent";

  // The right screen is covered: only its window pauses.
  evaluate(pause, skies, false, RIGHT, r.actions());
  EXPECT_EQ(r.take(), (Lines{"pause sky-1-1", "log sky-1-1: paused"}));

  // Asleep pauses the other too, without hiding anything.
  pause.asleep = true;
  evaluate(pause, skies, false, RIGHT, r.actions());
  EXPECT_EQ(r.take(), (Lines{"pause sky-1-0", "log sky-1-0: paused"}));

  // Off: both hidden (already paused, still told), then the desktop's picture restored once.
  evaluate(pause, skies, true, RIGHT, r.actions());
  EXPECT_EQ(r.take(), (Lines{"pause sky-1-0", "hide sky-1-0", "log sky-1-0: hidden",
                             "pause sky-1-1", "hide sky-1-1", "log sky-1-1: hidden", "restore"}));

  // Back on and awake, uncovered: shown and resumed in the same evaluation, no restore.
  pause.asleep = false;
  evaluate(pause, skies, false, std::nullopt, r.actions());
  EXPECT_EQ(r.take(), (Lines{"resume sky-1-0", "show sky-1-0", "log sky-1-0: drawing",
                             "resume sky-1-1", "show sky-1-1", "log sky-1-1: drawing"}));

  // A page that reloads is forgotten, and told again at once though nothing changed.
  pause.forget("sky-1-1");
  evaluate(pause, skies, false, std::nullopt, r.actions());
  EXPECT_EQ(r.take(), (Lines{"resume sky-1-1", "log sky-1-1: drawing"}));

  // A window first seen while off is hidden (its missing entry counted as shown).
  evaluate(pause, {{"sky-2-0", LEFT}}, true, std::nullopt, r.actions());
  EXPECT_EQ(r.take(), (Lines{"pause sky-2-0", "hide sky-2-0", "log sky-2-0: hidden", "restore"}));
}

// Evaluations racing from four threads while the state flips and pages reload: the told map
// and what was sent agree at the end, and ThreadSanitizer sees no race.
TEST(PauseRules, EvaluationsFromFourThreads) {
  Pause pause;
  std::mutex lock;
  std::map<std::string, std::vector<bool>> told;  // per window, each pause (true) or resume
  lumeira::pause::Actions actions;
  actions.tell = [&](const std::string& label, bool paused) {
    std::lock_guard guard(lock);
    told[label].push_back(paused);
  };
  std::vector<Sky> skies;
  for (int i = 0; i < 4; ++i) skies.push_back({"sky-1-" + std::to_string(i), {i * 100, 0, i * 100 + 100, 100}});

  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        if (t == 0 && i % 50 == 0) pause.asleep = !pause.asleep;
        if (t == 1 && i % 70 == 0) pause.forget("sky-1-" + std::to_string(i % 4));
        lumeira::pause::evaluate(pause, skies, false, std::nullopt, actions);
      }
    });
  }
  for (auto& t : threads) t.join();
  pause.asleep = false;
  lumeira::pause::evaluate(pause, skies, false, std::nullopt, actions);
  for (const auto& sky : skies) {
    const auto& said = told[sky.label];
    ASSERT_FALSE(said.empty());
    EXPECT_FALSE(said.back()) << sky.label << " ends resumed";
    EXPECT_EQ(pause.told(sky.label), (lumeira::pause::Told{false, false}));
  }
}

}  // namespace
