// The application's page windows on the Win32 shell: each kind at its size, with its
// smallest size and frame, reused by label, and all gone at Quit, which ends the run with 0.
#include <gtest/gtest.h>
#include <windows.h>

#include "app/app.hpp"
#include "platform/windows/page_window.hpp"
#include "platform/windows/windows_shell.hpp"

using namespace lumeira::platform::windows;

// Opens each kind through the app and checks its title, its client size at the window's DPI, its
// frame, that it appears in the taskbar, and its smallest tracking size. It then reopens settings
// and quits.
TEST(WindowsPageWindows, OpenedReusedAndEndedByQuit) {
  WindowsShell shell(nullptr);
  lumeira::app::App app{shell, std::nullopt};
  struct Case {
    const char* kind;
    const wchar_t* title;
    int width;
    int height;
    int min_width;
    bool resizable;
  };
  const Case cases[] = {
      {"settings", L"Lumeira Settings", 860, 660, 560, true},
      {"feedback", L"Lumeira", 520, 600, 520, false},
      {"report", L"Lumeira", 520, 720, 520, false},
      {"welcome", L"Lumeira", 720, 720, 560, false},
  };
  for (const auto& c : cases) {
    lumeira::app::open_window(app, c.kind);
    HWND window = shell.window(c.kind);
    ASSERT_NE(window, nullptr) << c.kind;
    EXPECT_TRUE(IsWindowVisible(window)) << c.kind;
    wchar_t title[64] = {};
    GetWindowTextW(window, title, 64);
    EXPECT_STREQ(title, c.title) << c.kind;
    const UINT dpi = GetDpiForWindow(window);
    RECT inside{};
    GetClientRect(window, &inside);
    // scaled turns design pixels into pixels at the window's DPI: 860 at 144 DPI becomes 1290.
    EXPECT_EQ(inside.right, scaled(c.width, dpi)) << c.kind;
    EXPECT_EQ(inside.bottom, scaled(c.height, dpi)) << c.kind;
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    EXPECT_EQ((style & WS_THICKFRAME) != 0, c.resizable) << c.kind;
    EXPECT_EQ((style & WS_MAXIMIZEBOX) != 0, c.resizable) << c.kind;
    EXPECT_NE(style & WS_MINIMIZEBOX, 0) << c.kind;
    EXPECT_EQ(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW, 0)
        << c.kind;  // in the taskbar
    MINMAXINFO limits{};
    SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    // The smallest height is 480 for every kind. AdjustWindowRectExForDpi adds the frame to the
    // smallest client size, using the style without WS_VISIBLE and no extended style.
    RECT smallest{0, 0, scaled(c.min_width, dpi), scaled(480, dpi)};
    AdjustWindowRectExForDpi(&smallest, static_cast<DWORD>(style) & ~WS_VISIBLE, FALSE, 0, dpi);
    EXPECT_EQ(limits.ptMinTrackSize.x, smallest.right - smallest.left) << c.kind;
    EXPECT_EQ(limits.ptMinTrackSize.y, smallest.bottom - smallest.top) << c.kind;
  }
  // Settings minimised comes back as the same window; another kind opens nothing.
  HWND settings = shell.window("settings");
  ShowWindow(settings, SW_MINIMIZE);
  lumeira::app::open_window(app, "settings");
  EXPECT_EQ(shell.window("settings"), settings);
  EXPECT_FALSE(IsIconic(settings));
  // The label count staying at four shows that an unknown kind adds no window.
  lumeira::app::open_window(app, "about");
  EXPECT_EQ(shell.window_labels().size(), 4u);

  // Exit is allowed only once the app state reports quitting, so the quit task below ends the run
  // with 0 and every page window is gone.
  shell.set_exit_request([&app](std::optional<int> code) {
    return lumeira::app::may_exit(code, app.state && app.state->quitting.load());
  });
  shell.run_on_ui([&app] { lumeira::app::quit(app); });
  EXPECT_EQ(shell.run(), 0);
  EXPECT_TRUE(shell.window_labels().empty());
  EXPECT_FALSE(IsWindow(settings));
}
