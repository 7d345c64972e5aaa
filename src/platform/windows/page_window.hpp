#pragma once
// How a page window's design becomes a Win32 window: its styles, its size at a monitor's
// DPI, its place centred in a work area, and its colour before the page paints.

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "web/shell.hpp"

namespace lumeira::platform::windows {

struct WindowStyle {
  DWORD style = 0;
  DWORD ex_style = 0;
};

/// Ordinary windows have the title bar with minimise and close (and maximise and a sizing
/// border when resizable) and a taskbar button; frameless ones are pop-up windows; a pop-up
/// of a panel stays above others and out of the taskbar; an off-screen one is never
/// activated.
WindowStyle window_style(const web::PageWindow& design);

/// Logical pixels at `dpi` (96 is 100 %).
int scaled(double logical, UINT dpi);

/// The outer size of a window whose inside is `width` × `height` logical pixels at `dpi`.
SIZE outer_size(const WindowStyle& style, double width, double height, UINT dpi);

/// The top-left corner that centres a `size` box in `area`; a box larger than the area keeps
/// its top-left corner inside it, so the title bar stays reachable.
POINT centred(const RECT& area, SIZE size);

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool operator==(const Rgb&) const = default;
};
/// "#rrggbb" (either case); none for anything else, including an empty text.
std::optional<Rgb> parse_background(std::string_view text);

}  // namespace lumeira::platform::windows
