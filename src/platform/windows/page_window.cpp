/*
 * Turns a page window's design into Win32 style bits, scales logical lengths to a monitor's DPI,
 * and centres a window in a work area. It also parses a "#rrggbb" background colour. outer_size
 * takes window_style's result and the scaled inner size and returns the full window size that
 * centred then places.
 */
#include "platform/windows/page_window.hpp"

#include <algorithm>
#include <cmath>

namespace lumeira::platform::windows {

WindowStyle window_style(const web::PageWindow& design) {
  WindowStyle out;
  if (design.decorated) {
    out.style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    if (design.resizable) out.style |= WS_THICKFRAME | WS_MAXIMIZEBOX;
  } else {
    out.style = WS_POPUP;
  }
  if (design.pop_up) out.ex_style |= WS_EX_TOPMOST | WS_EX_TOOLWINDOW;
  // An off-screen window also gets WS_EX_NOACTIVATE, so showing it never takes activation from
  // another window.
  if (design.offscreen) out.ex_style |= WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE;
  return out;
}

// For example, 400 logical pixels at 144 DPI give 600. lround rounds halves away from zero.
int scaled(double logical, UINT dpi) { return static_cast<int>(std::lround(logical * dpi / 96.0)); }

SIZE outer_size(const WindowStyle& style, double width, double height, UINT dpi) {
  RECT rect{0, 0, scaled(width, dpi), scaled(height, dpi)};
  // The rectangle grows by the caption and frame at that DPI; FALSE means there is no menu bar.
  AdjustWindowRectExForDpi(&rect, style.style, FALSE, style.ex_style, dpi);
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

POINT centred(const RECT& area, SIZE size) {
  const LONG x = area.left + (area.right - area.left - size.cx) / 2;
  const LONG y = area.top + (area.bottom - area.top - size.cy) / 2;
  // For example, a 1000-wide box in an area from 0 to 800 computes x = -100, which is clamped to
  // 0.
  return POINT{std::max(area.left, x), std::max(area.top, y)};
}

std::optional<Rgb> parse_background(std::string_view text) {
  if (text.size() != 7 || text.front() != '#') return std::nullopt;
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::uint8_t parts[3];
  for (int i = 0; i < 3; ++i) {
    const int high = digit(text[1 + 2 * i]);
    const int low = digit(text[2 + 2 * i]);
    if (high < 0 || low < 0) return std::nullopt;
    // For example, "#1A2b3C" gives 26, 43 and 60.
    parts[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return Rgb{parts[0], parts[1], parts[2]};
}

}  // namespace lumeira::platform::windows
