#pragma once
// The flyout's size and place beside the tray icon: plain arithmetic over the icon's
// rectangle and the screens, so the table needs no display. Lengths are physical pixels
// unless named logical.

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "tray/tray.hpp"

namespace lumeira::tray {

inline constexpr double FLYOUT_WIDTH = 360;           // logical pixels
inline constexpr double FLYOUT_DEFAULT_HEIGHT = 560;  // until the page reports its own
inline constexpr double FLYOUT_MIN_HEIGHT = 200;
inline constexpr double FLYOUT_MAX_HEIGHT = 900;
inline constexpr double FLYOUT_MARGIN = 12;  // from the work area's edges
inline constexpr std::chrono::milliseconds FOCUS_CHECK_DELAY{350};
inline constexpr std::chrono::milliseconds SHOWN_GRACE{300};
inline constexpr std::chrono::milliseconds CLICK_GUARD{300};
inline constexpr std::chrono::milliseconds REFOCUS_WINDOW{1500};

struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const Point&) const = default;
};

/// Right and bottom exclusive.
struct ScreenRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  bool operator==(const ScreenRect&) const = default;
};

struct FlyoutScreen {
  ScreenRect monitor;
  ScreenRect work;  // the monitor less its panels and docks
  double scale = 1;
  bool primary = false;
};

struct FlyoutPlace {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;   // physical
  std::int32_t height = 0;  // physical
  double logical_height = 0;
  bool operator==(const FlyoutPlace&) const = default;
};

/// Halves away from zero.
std::int64_t round_half_away(double value);

/// The page's reported height, kept within 200 … 900 logical pixels.
double fit_height(double reported);

/// The centre of the icon's rectangle, none without one.
std::optional<Point> anchor_of(const std::optional<IconRect>& icon);

/// Where the flyout goes: on the screen that holds the anchor (else the primary, else the
/// first), against the edge its panel is on, 12 logical pixels inside the work area and
/// centred on the icon where the work area allows. `stored_height` is the last height the
/// page reported (0 or less: none yet). None when there is no screen.
std::optional<FlyoutPlace> place_flyout(double stored_height, const std::optional<Point>& anchor,
                                        const std::vector<FlyoutScreen>& screens);

}  // namespace lumeira::tray
