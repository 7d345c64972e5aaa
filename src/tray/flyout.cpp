/*
 * Places the flyout beside the tray icon using integer arithmetic. screen_for chooses the screen.
 * place_flyout scales the logical width, height and margin by that screen's scale. It then
 * compares the work area with the monitor to find the panel's edge, and centres the flyout on the
 * anchor along that edge within the margins.
 */
#include "tray/flyout.hpp"

#include <algorithm>
#include <cmath>

namespace lumeira::tray {
namespace {

// Right and bottom are exclusive, so a point on a shared border belongs to only one monitor.
bool holds(const ScreenRect& rect, const Point& p) {
  return p.x >= rect.left && p.x < rect.right && p.y >= rect.top && p.y < rect.bottom;
}

// Limits `value` to low … high, where a high below low gives low.
std::int64_t clamp_low(std::int64_t value, std::int64_t low, std::int64_t high) {
  // Unlike std::clamp, this has a defined result when the work area is narrower than the flyout:
  // low wins.
  return std::max(low, std::min(value, high));
}

// Tries the screen holding the anchor, then the primary, then the first screen. Null only for an
// empty list.
const FlyoutScreen* screen_for(const std::optional<Point>& anchor,
                               const std::vector<FlyoutScreen>& screens) {
  if (anchor) {
    for (const auto& screen : screens) {
      if (holds(screen.monitor, *anchor)) return &screen;
    }
  }
  for (const auto& screen : screens) {
    if (screen.primary) return &screen;
  }
  return screens.empty() ? nullptr : &screens.front();
}

}  // namespace

// std::round takes halves away from zero: 2.5 gives 3 and -2.5 gives -3.
std::int64_t round_half_away(double value) { return static_cast<std::int64_t>(std::round(value)); }

double fit_height(double reported) {
  return std::clamp(reported, FLYOUT_MIN_HEIGHT, FLYOUT_MAX_HEIGHT);
}

std::optional<Point> anchor_of(const std::optional<IconRect>& icon) {
  if (!icon) return std::nullopt;
  // Integer halves truncate: x 100 and width 25 give 112.
  return Point{icon->x + icon->width / 2, icon->y + icon->height / 2};
}

std::optional<FlyoutPlace> place_flyout(double stored_height, const std::optional<Point>& anchor,
                                        const std::vector<FlyoutScreen>& screens) {
  const FlyoutScreen* screen = screen_for(anchor, screens);
  if (screen == nullptr) return std::nullopt;
  // A non-positive stored height or scale falls back to the default height or to 1. At scale 1.5,
  // w is 540, h is 840 and m is 18.
  const double height = stored_height > 0 ? stored_height : FLYOUT_DEFAULT_HEIGHT;
  const double s = screen->scale > 0 ? screen->scale : 1;
  const std::int64_t w = round_half_away(FLYOUT_WIDTH * s);
  const std::int64_t h = round_half_away(height * s);
  const std::int64_t m = round_half_away(FLYOUT_MARGIN * s);
  const ScreenRect& work = screen->work;
  const ScreenRect& mon = screen->monitor;

  // Along the panel's edge: centred on the icon, kept inside the work area.
  const auto across_x = [&]() -> std::int64_t {
    if (!anchor) return work.right - w - m;
    // With anchor x 1900, w 540 and a work area from 0 to 1920: 1900 − 270 = 1630, which exceeds
    // 1920 − 540 − 18 = 1362, so x is 1362.
    return clamp_low(anchor->x - w / 2, work.left + m, work.right - w - m);
  };
  const auto across_y = [&]() -> std::int64_t {
    if (!anchor) return work.bottom - h - m;
    return clamp_low(anchor->y - h / 2, work.top + m, work.bottom - h - m);
  };
  std::int64_t x = 0;
  std::int64_t y = 0;
  // The checks run top, left, right. The right counts only when the bottom is also flush, so
  // anything else falls to the bottom case.
  if (work.top > mon.top) {  // panel at the top
    y = work.top + m;
    x = across_x();
  } else if (work.left > mon.left) {  // on the left
    x = work.left + m;
    y = across_y();
  } else if (work.right < mon.right && work.bottom == mon.bottom) {  // on the right
    x = work.right - w - m;
    y = across_y();
  } else {  // at the bottom, or hidden
    y = work.bottom - h - m;
    x = across_x();
  }
  // logical_height is the unscaled height used, before any rounding.
  return FlyoutPlace{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                     static_cast<std::int32_t>(w), static_cast<std::int32_t>(h), height};
}

}  // namespace lumeira::tray
