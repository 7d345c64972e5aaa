#pragma once
// The flyout's window on Windows, as far as it is not the webview's: the screens it may open
// on, its look (border and corners through the desktop window manager), and the check that
// closes it when the user turns to another window.
//
// How the webview host uses these for the flyout's HWND (the window labelled "flyout"):
//   - after creating it: style_flyout(hwnd); failures are only reported, never fatal;
//   - for placing it: flyout_screens() gives tray::place_flyout its screens, in physical
//     pixels, which is what SetWindowPos takes in a per-monitor DPI aware process (the
//     program's manifest must declare PerMonitorV2, or every length here is scaled by Windows);
//   - in its window procedure: when is_deactivation(message, wparam) holds, post a message of
//     its own (the new foreground window is only known once the activation change is done) and
//     on it run the application's focus check, which asks flyout_is_foreground(hwnd) for
//     "the flyout is active" and foreground_keeps_flyout(GetForegroundWindow()) for "a click
//     on the taskbar or the tray's overflow, left to the icon". should_close_flyout gathers
//     the whole rule in one call for a host that keeps the shown time itself.

#include <windows.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tray/flyout.hpp"

namespace lumeira::platform::windows {

/// Every monitor with its work area and scale (effective DPI ÷ 96), primary marked, in the
/// system's order. Lengths are physical pixels for a per-monitor aware process.
std::vector<tray::FlyoutScreen> flyout_screens();

/// The desktop window manager's answers when the flyout's look was set.
struct FlyoutStyle {
  HRESULT border = E_FAIL;   // DWMWA_BORDER_COLOR = DWMWA_COLOR_NONE
  HRESULT corners = E_FAIL;  // DWMWA_WINDOW_CORNER_PREFERENCE = DWMWCP_ROUND
};
/// No border colour, and the rounded corners of the system's own flyouts (Windows 11; older
/// systems refuse both, which leaves the plain frameless window).
FlyoutStyle style_flyout(HWND flyout);

/// The classes of the taskbars and the tray's overflow panels: the foreground going to one of
/// them leaves the flyout open, since a click there is the tray icon's to handle.
bool keeps_flyout_open(std::wstring_view window_class);
/// The same for a window: its class, read up to 64 characters.
bool foreground_keeps_flyout(HWND foreground);
/// Whether the flyout (or a window inside it, such as the webview's) has the foreground.
bool flyout_is_foreground(HWND flyout);
/// WM_ACTIVATE losing the activation, or WM_ACTIVATEAPP leaving the application.
bool is_deactivation(UINT message, WPARAM wparam);

/// The focus check's rule: close when the flyout exists, is visible, is not the foreground,
/// was shown at least 300 ms ago, and the foreground is not a taskbar or the tray's overflow.
/// `since_shown` is the time since it was last shown, none when never.
bool should_close_flyout(HWND flyout, std::optional<std::chrono::milliseconds> since_shown);

}  // namespace lumeira::platform::windows
