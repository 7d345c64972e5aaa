// The flyout window's Win32 parts: the screens it is placed on, and the focus check's rule
// against real windows.
#include "platform/windows/flyout_window.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include "tray/flyout.hpp"

using namespace lumeira;
using namespace lumeira::platform::windows;
using namespace std::chrono_literals;

// Expects a session with a single monitor. That screen must be primary, span SM_CXSCREEN by
// SM_CYSCREEN from the origin and carry the system work area; its scale is LOGPIXELSX over 96, so
// 120 DPI gives 1.25.
TEST(WindowsFlyoutScreens, TheXServersScreenWithItsWorkArea) {
  const auto screens = flyout_screens();
  ASSERT_EQ(screens.size(), 1u);
  const tray::FlyoutScreen& screen = screens[0];
  EXPECT_TRUE(screen.primary);
  const tray::ScreenRect whole{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  EXPECT_EQ(screen.monitor, whole);
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_EQ(screen.work, (tray::ScreenRect{work.left, work.top, work.right, work.bottom}));
  HDC dc = GetDC(nullptr);
  EXPECT_DOUBLE_EQ(screen.scale, GetDeviceCaps(dc, LOGPIXELSX) / 96.0);
  ReleaseDC(nullptr, dc);
  // The flyout placed on it without an icon sits in the work area's bottom-right corner.
  const auto place = tray::place_flyout(600, std::nullopt, screens);
  ASSERT_TRUE(place);
  EXPECT_EQ(place->x + place->width, work.right - 12);
  EXPECT_EQ(place->y + place->height, work.bottom - 12);
}

// The class names must match exactly and in the same case: a truncated or lower-case taskbar name
// does not count. WM_ACTIVATE means deactivation only with WA_INACTIVE in the low word, and
// WM_ACTIVATEAPP only with FALSE.
TEST(WindowsFlyoutFocus, TaskbarAndOverflowClassesKeepItOpen) {
  for (const wchar_t* name :
       {L"Shell_TrayWnd", L"Shell_SecondaryTrayWnd", L"NotifyIconOverflowWindow",
        L"TopLevelWindowForOverflowXamlIsland"}) {
    EXPECT_TRUE(keeps_flyout_open(name)) << name;
  }
  for (const wchar_t* name : {L"", L"Shell_TrayWn", L"shell_traywnd", L"Notepad", L"Progman"}) {
    EXPECT_FALSE(keeps_flyout_open(name));
  }
  EXPECT_TRUE(is_deactivation(WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0)));
  EXPECT_FALSE(is_deactivation(WM_ACTIVATE, MAKEWPARAM(WA_CLICKACTIVE, 0)));
  EXPECT_TRUE(is_deactivation(WM_ACTIVATEAPP, FALSE));
  EXPECT_FALSE(is_deactivation(WM_ACTIVATEAPP, TRUE));
}

namespace {

// Set by flyout_proc; the test clears it before each foreground switch it wants to observe.
bool deactivated = false;

LRESULT CALLBACK flyout_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (is_deactivation(message, wparam)) deactivated = true;
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

// Registers the given class name with the given procedure and creates a visible 200 by 200 popup
// tool window at 100,100, with no owner.
HWND make_window(const wchar_t* class_name, WNDPROC proc) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = class_name;
  RegisterClassW(&wc);
  return CreateWindowExW(WS_EX_TOOLWINDOW, class_name, L"", WS_POPUP | WS_VISIBLE, 100, 100, 200,
                         200, nullptr, nullptr, wc.hInstance, nullptr);
}

// Dispatches everything queued on this thread without waiting, so activation messages reach
// flyout_proc before the checks run.
void pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

}  // namespace

TEST(WindowsFlyoutFocus, ClosesWhenAnotherWindowTakesTheForegroundButNotTheTaskbar) {
  HWND flyout = make_window(L"LumeiraTestFlyout", flyout_proc);
  HWND other = make_window(L"LumeiraTestOther", DefWindowProcW);
  // A window of the taskbar's class, as the shell's own would be.
  HWND taskbar = make_window(L"Shell_TrayWnd", DefWindowProcW);
  ASSERT_TRUE(flyout && other && taskbar);

  ASSERT_TRUE(SetForegroundWindow(flyout));
  pump();
  EXPECT_TRUE(flyout_is_foreground(flyout));
  // The flyout being in front never calls for closing.
  EXPECT_FALSE(should_close_flyout(flyout, 1000ms));

  deactivated = false;
  ASSERT_TRUE(SetForegroundWindow(other));
  pump();
  EXPECT_TRUE(deactivated);  // the flyout's window procedure heard it
  EXPECT_FALSE(flyout_is_foreground(flyout));
  EXPECT_TRUE(should_close_flyout(flyout, 1000ms));
  // The second argument is how long ago the flyout was shown. nullopt counts as long enough, and
  // 300 ms is the shortest time that allows closing.
  EXPECT_TRUE(should_close_flyout(flyout, std::nullopt));
  EXPECT_FALSE(should_close_flyout(flyout, 299ms));  // shown too recently
  EXPECT_TRUE(should_close_flyout(flyout, 300ms));

  // A window of class Shell_TrayWnd in front keeps the flyout open, even though the flyout has
  // lost the foreground.
  ASSERT_TRUE(SetForegroundWindow(taskbar));
  pump();
  EXPECT_TRUE(foreground_keeps_flyout(GetForegroundWindow()));
  EXPECT_FALSE(should_close_flyout(flyout, 1000ms));

  // From here on, a hidden flyout, a destroyed one and a null handle are never reported as needing
  // to close.
  SetForegroundWindow(other);
  ShowWindow(flyout, SW_HIDE);
  EXPECT_FALSE(should_close_flyout(flyout, 1000ms));  // already hidden
  DestroyWindow(flyout);
  EXPECT_FALSE(should_close_flyout(flyout, 1000ms));  // gone
  EXPECT_FALSE(should_close_flyout(nullptr, 1000ms));
  DestroyWindow(other);
  DestroyWindow(taskbar);
}
