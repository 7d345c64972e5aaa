/*
 * Reports each monitor's bounds, work area and DPI scale, gives the flyout window its
 * desktop-window-manager border and corners, and decides whether the flyout should close after it
 * loses activation. flyout_screens drives EnumDisplayMonitors, which calls each_monitor once per
 * monitor; each call appends to the vector passed through the LPARAM. The scale comes from
 * per-monitor effective DPI when shcore's GetDpiForMonitor can be found, and from the system DPI
 * otherwise. should_close_flyout combines flyout_is_foreground, the grace period after showing,
 * and foreground_keeps_flyout, which matches the foreground window's class against the taskbar
 * list.
 */
#include "platform/windows/flyout_window.hpp"

#include <dwmapi.h>

#include <array>

namespace lumeira::platform::windows {
namespace {

// Named here as the Windows 11 SDK names them: older headers lack them.
constexpr DWORD WINDOW_CORNER_PREFERENCE = 33;  // DWMWA_WINDOW_CORNER_PREFERENCE
constexpr DWORD BORDER_COLOR = 34;              // DWMWA_BORDER_COLOR
constexpr DWORD COLOR_NONE = 0xFFFFFFFE;        // DWMWA_COLOR_NONE
constexpr int CORNER_ROUND = 2;                 // DWMWCP_ROUND

constexpr std::array<std::wstring_view, 4> TASKBAR_CLASSES = {
    L"Shell_TrayWnd", L"Shell_SecondaryTrayWnd", L"NotifyIconOverflowWindow",
    L"TopLevelWindowForOverflowXamlIsland"};

// GetDpiForMonitor lives in shcore.dll from Windows 8.1 on: looked up when first needed.
using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
GetDpiForMonitorFn dpi_for_monitor() {
  // A function-local static is initialised once, even with several threads calling. The library is
  // never freed, so the pointer stays valid. It is null when shcore.dll or its export is absent,
  // and callers then fall back.
  static const GetDpiForMonitorFn fn = [] {
    HMODULE shcore = LoadLibraryW(L"shcore.dll");
    return shcore == nullptr ? nullptr
                             : reinterpret_cast<GetDpiForMonitorFn>(reinterpret_cast<void*>(
                                   GetProcAddress(shcore, "GetDpiForMonitor")));
  }();
  return fn;
}

tray::ScreenRect screen_rect(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

BOOL CALLBACK each_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM out) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  // A monitor whose information cannot be read is skipped. Returning TRUE still lets the
  // enumeration go on to the others.
  if (!GetMonitorInfoW(monitor, &info)) return TRUE;
  double scale = 1;
  UINT dpi_x = 0;
  UINT dpi_y = 0;
  constexpr int EFFECTIVE_DPI = 0;  // MDT_EFFECTIVE_DPI
  if (const auto fn = dpi_for_monitor();
      fn != nullptr && SUCCEEDED(fn(monitor, EFFECTIVE_DPI, &dpi_x, &dpi_y)) && dpi_x > 0) {
    // For example, 144 effective DPI gives a scale of 1.5. The dpi_x > 0 test keeps a zero answer
    // from producing a zero scale.
    scale = dpi_x / 96.0;
  } else if (HDC screen = GetDC(nullptr)) {
    // Before Windows 8.1: one DPI for the whole system.
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    if (dpi > 0) scale = dpi / 96.0;
  }
  // `out` is the address of the local vector in flyout_screens, so it is valid only while
  // EnumDisplayMonitors runs.
  reinterpret_cast<std::vector<tray::FlyoutScreen>*>(out)->push_back(
      {screen_rect(info.rcMonitor), screen_rect(info.rcWork), scale,
       (info.dwFlags & MONITORINFOF_PRIMARY) != 0});
  return TRUE;
}

}  // namespace

std::vector<tray::FlyoutScreen> flyout_screens() {
  std::vector<tray::FlyoutScreen> screens;
  // The result of EnumDisplayMonitors is not checked, so the caller gets whatever monitors were
  // collected, possibly none.
  EnumDisplayMonitors(nullptr, nullptr, each_monitor, reinterpret_cast<LPARAM>(&screens));
  return screens;
}

FlyoutStyle style_flyout(HWND flyout) {
  FlyoutStyle style;
  const DWORD none = COLOR_NONE;
  // Each attribute's HRESULT is kept apart, so a system that accepts one attribute but refuses the
  // other is reported exactly. The value is passed by address, so it needs a local.
  style.border = DwmSetWindowAttribute(flyout, BORDER_COLOR, &none, sizeof none);
  const int round = CORNER_ROUND;
  style.corners = DwmSetWindowAttribute(flyout, WINDOW_CORNER_PREFERENCE, &round, sizeof round);
  return style;
}

bool keeps_flyout_open(std::wstring_view window_class) {
  for (const std::wstring_view name : TASKBAR_CLASSES) {
    if (window_class == name) return true;
  }
  return false;
}

bool foreground_keeps_flyout(HWND foreground) {
  if (foreground == nullptr) return false;
  // GetClassNameW writes at most 64 characters plus the terminator. A longer class name comes back
  // cut short and cannot equal any of the shorter taskbar names.
  wchar_t name[65] = {};
  const int length = GetClassNameW(foreground, name, 65);
  return length > 0 && keeps_flyout_open(std::wstring_view(name, static_cast<std::size_t>(length)));
}

bool flyout_is_foreground(HWND flyout) {
  HWND foreground = GetForegroundWindow();
  // The GA_ROOT ancestor also counts a child window of the flyout, such as the webview's, as the
  // flyout being in front.
  return flyout != nullptr && foreground != nullptr &&
         (foreground == flyout || GetAncestor(foreground, GA_ROOT) == flyout);
}

bool is_deactivation(UINT message, WPARAM wparam) {
  return (message == WM_ACTIVATE && LOWORD(wparam) == WA_INACTIVE) ||
         (message == WM_ACTIVATEAPP && wparam == FALSE);
}

bool should_close_flyout(HWND flyout, std::optional<std::chrono::milliseconds> since_shown) {
  // IsWindow rejects a handle whose window has already been destroyed.
  if (flyout == nullptr || !IsWindow(flyout)) return false;
  if (flyout_is_foreground(flyout) || !IsWindowVisible(flyout)) return false;
  // With no time given (never shown), no grace applies. For example, a flyout shown 120 ms ago
  // stays open while 120 ms is below the grace.
  if (since_shown && *since_shown < tray::SHOWN_GRACE) return false;
  return !foreground_keeps_flyout(GetForegroundWindow());
}

}  // namespace lumeira::platform::windows
