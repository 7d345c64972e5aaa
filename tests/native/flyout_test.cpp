// The flyout's size and place beside the tray icon, as plain arithmetic.

#include <gtest/gtest.h>

#include "tray/flyout.hpp"

namespace {

using lumeira::tray::FlyoutPlace;
using lumeira::tray::FlyoutScreen;
using lumeira::tray::Point;
using lumeira::tray::ScreenRect;

const ScreenRect FULL{0, 0, 1920, 1080};
FlyoutScreen screen(ScreenRect work, double scale = 1, ScreenRect monitor = FULL) {
  return FlyoutScreen{monitor, work, scale, true};
}

TEST(FlyoutPlace, BesideThePanelOnEachEdge) {
  const struct {
    const char* name;
    FlyoutScreen screen;
    double height;
    std::optional<Point> anchor;
    FlyoutPlace place;
  } cases[] = {
      // The icon at x 1800 would put the flyout at 1620; the work area stops it at 1548.
      {"bottom panel", screen({0, 0, 1920, 1032}), 600, Point{1800, 1056}, {1548, 420, 360, 600, 600}},
      {"bottom, centred on the icon", screen({0, 0, 1920, 1032}), 600, Point{900, 1056}, {720, 420, 360, 600, 600}},
      {"bottom, no anchor: the corner", screen({0, 0, 1920, 1032}), 600, std::nullopt, {1548, 420, 360, 600, 600}},
      {"top panel", screen({0, 30, 1920, 1080}), 500, Point{100, 15}, {12, 42, 360, 500, 500}},
      {"top, no anchor", screen({0, 30, 1920, 1080}), 500, std::nullopt, {1548, 42, 360, 500, 500}},
      {"left panel", screen({48, 0, 1920, 1080}), 400, Point{24, 500}, {60, 300, 360, 400, 400}},
      {"left, near the bottom", screen({48, 0, 1920, 1080}), 400, Point{24, 1070}, {60, 668, 360, 400, 400}},
      {"left, no anchor", screen({48, 0, 1920, 1080}), 400, std::nullopt, {60, 668, 360, 400, 400}},
      {"right panel", screen({0, 0, 1872, 1080}), 400, Point{1896, 20}, {1500, 12, 360, 400, 400}},
      {"no panel", screen(FULL), 560, Point{1900, 1070}, {1548, 508, 360, 560, 560}},
      {"no height reported yet", screen({0, 0, 1920, 1032}), 0, std::nullopt, {1548, 460, 360, 560, 560}},
      // A work area too small for the flyout: the clamp's low end wins.
      {"high below low", screen({0, 0, 300, 1032}, 1, {0, 0, 300, 1080}), 600, Point{150, 1056}, {12, 420, 360, 600, 600}},
      // 360 × 1.25 = 450, 601 × 1.25 = 751.25 → 751, 12 × 1.25 = 15.
      {"scale 1.25", screen({0, 0, 2400, 1290}, 1.25, {0, 0, 2400, 1350}), 601, Point{2300, 1320}, {1935, 524, 450, 751, 601}},
      // 300.5 × 2 = 601; the margin 24.
      {"scale 2", screen({0, 0, 3840, 2064}, 2, {0, 0, 3840, 2160}), 300.5, Point{3700, 2100}, {3096, 1439, 720, 601, 300.5}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lumeira::tray::place_flyout(c.height, c.anchor, {c.screen}), c.place) << c.name;
  }
}

TEST(FlyoutPlace, TheScreenThatHoldsTheIcon) {
  const std::vector<FlyoutScreen> screens = {
      {{0, 0, 1920, 1080}, {0, 0, 1920, 1032}, 1, true},
      {{1920, 0, 3200, 1024}, {1920, 0, 3200, 1024}, 1, false},
  };
  EXPECT_EQ(lumeira::tray::place_flyout(560, Point{3000, 1010}, screens)->x, 3000 - 180);
  EXPECT_EQ(lumeira::tray::place_flyout(560, Point{3000, 1010}, screens)->y, 1024 - 560 - 12);
  // An anchor on no screen, or none: the primary.
  EXPECT_EQ(lumeira::tray::place_flyout(560, Point{9000, 10}, screens)->y, 1032 - 560 - 12);
  EXPECT_EQ(lumeira::tray::place_flyout(560, std::nullopt, screens)->x, 1920 - 360 - 12);
  EXPECT_EQ(lumeira::tray::place_flyout(560, std::nullopt, {}), std::nullopt);
}

TEST(FlyoutPlace, HeightsRoundingAndTheAnchor) {
  EXPECT_EQ(lumeira::tray::fit_height(50), 200);
  EXPECT_EQ(lumeira::tray::fit_height(2000), 900);
  EXPECT_EQ(lumeira::tray::fit_height(612.5), 612.5);
  EXPECT_EQ(lumeira::tray::round_half_away(2.5), 3);
  EXPECT_EQ(lumeira::tray::round_half_away(-2.5), -3);
  EXPECT_EQ(lumeira::tray::round_half_away(2.49), 2);
  EXPECT_EQ(lumeira::tray::anchor_of(lumeira::tray::IconRect{1790, 1040, 21, 33}), (Point{1800, 1056}));
  EXPECT_EQ(lumeira::tray::anchor_of(lumeira::tray::IconRect{120, 880, 0, 0}), (Point{120, 880}));
  EXPECT_EQ(lumeira::tray::anchor_of(std::nullopt), std::nullopt);
}

}  // namespace
