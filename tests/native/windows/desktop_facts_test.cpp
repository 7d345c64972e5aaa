// The pause rules' facts on Windows: which screen a foreground window covers, read from
// stand-in windows on the test's own desktop.
#include "platform/windows/desktop_facts.hpp"

#include <gtest/gtest.h>

#include "desktop_harness.hpp"
#include "pause/rules.hpp"

namespace {

using namespace desktop_test;
using namespace lumeira;
using namespace lumeira::platform::windows;

pause::Rect as_rect(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

// A window of the given class, on its own thread's queue like any program's.
struct StandIn {
  StandIn(const wchar_t* class_name, DWORD style, RECT area) {
    StandInShell::register_classes();  // the shell's own classes stay the stand-in shell's
    WNDCLASSW plain{};
    plain.lpfnWndProc = DefWindowProcW;
    plain.hInstance = GetModuleHandleW(nullptr);
    plain.lpszClassName = class_name;
    RegisterClassW(&plain);
    window = CreateWindowExW(0, class_name, L"stand-in", style, area.left, area.top,
                             area.right - area.left, area.bottom - area.top, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
  }
  ~StandIn() { DestroyWindow(window); }
  HWND window = nullptr;
};

TEST(DesktopFacts, MonitorsComeWithTheirWorkAreas) {
  const auto monitors = monitor_facts();
  ASSERT_FALSE(monitors.empty());
  const auto primary = as_rect(primary_monitor());
  const auto found = std::find_if(monitors.begin(), monitors.end(),
                                  [&](const pause::MonitorFacts& m) { return m.rect == primary; });
  ASSERT_NE(found, monitors.end());
  EXPECT_GE(found->work.left, found->rect.left);
  EXPECT_LE(found->work.right, found->rect.right);
  EXPECT_LT(found->work.left, found->work.right);
}

TEST(DesktopFacts, AForegroundWindowOverTheWholeMonitorCoversIt) {
  const RECT monitor = primary_monitor();
  StandIn video(L"LumeiraTestVideo", WS_POPUP | WS_VISIBLE, monitor);
  ASSERT_NE(video.window, nullptr);
  SetForegroundWindow(video.window);
  ASSERT_TRUE(pump_until([&] { return GetForegroundWindow() == video.window; }));
  const auto facts = foreground_facts();
  EXPECT_TRUE(facts.exists);
  EXPECT_TRUE(facts.visible);
  EXPECT_FALSE(facts.minimised);
  EXPECT_EQ(facts.kind, pause::WindowKind::normal);
  EXPECT_EQ(facts.rect, as_rect(monitor));
  EXPECT_EQ(pause::covered_monitor(facts, monitor_facts()), as_rect(monitor));
}

TEST(DesktopFacts, WhatCoversAndWhatNeverDoes) {
  const RECT monitor = primary_monitor();
  const RECT small{monitor.left + 50, monitor.top + 50, monitor.left + 450, monitor.top + 350};
  struct Case {
    const char* what;
    const wchar_t* class_name;
    DWORD style;
    RECT area;
    int show;  // 0: as made
    pause::WindowKind kind;
    bool covers;
  };
  const Case cases[] = {
      {"a small window", L"LumeiraTestEditor", WS_POPUP | WS_VISIBLE, small, 0,
       pause::WindowKind::normal, false},
      {"a maximised window", L"LumeiraTestEditor", WS_OVERLAPPEDWINDOW | WS_VISIBLE, small,
       SW_MAXIMIZE, pause::WindowKind::normal, true},
      {"a minimised full-screen window", L"LumeiraTestVideo", WS_POPUP | WS_VISIBLE, monitor,
       SW_MINIMIZE, pause::WindowKind::normal, false},
      {"a hidden full-screen window", L"LumeiraTestVideo", WS_POPUP, monitor, 0,
       pause::WindowKind::normal, false},
      {"the desktop (Progman)", L"Progman", WS_POPUP | WS_VISIBLE, monitor, 0,
       pause::WindowKind::desktop, false},
      {"the desktop (WorkerW)", L"WorkerW", WS_POPUP | WS_VISIBLE, monitor, 0,
       pause::WindowKind::desktop, false},
      {"the taskbar", L"Shell_TrayWnd", WS_POPUP | WS_VISIBLE, monitor, 0, pause::WindowKind::dock,
       false},
      {"a second screen's taskbar", L"Shell_SecondaryTrayWnd", WS_POPUP | WS_VISIBLE, monitor, 0,
       pause::WindowKind::dock, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StandIn window(c.class_name, c.style, c.area);
    ASSERT_NE(window.window, nullptr);
    if (c.show != 0) ShowWindow(window.window, c.show);
    pump_until([] { return true; });
    const auto facts = window_facts(window.window);
    EXPECT_TRUE(facts.exists);
    EXPECT_EQ(facts.kind, c.kind);
    EXPECT_EQ(facts.maximised, c.show == SW_MAXIMIZE);
    EXPECT_EQ(facts.minimised, c.show == SW_MINIMIZE);
    const auto covered = pause::covered_monitor(facts, monitor_facts());
    EXPECT_EQ(covered.has_value(), c.covers);
    if (covered) {
      EXPECT_EQ(*covered, as_rect(monitor));
    }
  }
  // A window that is gone is none.
  HWND gone = nullptr;
  {
    StandIn window(L"LumeiraTestEditor", WS_POPUP, small);
    gone = window.window;
  }
  EXPECT_FALSE(window_facts(gone).exists);
  EXPECT_FALSE(window_facts(nullptr).exists);
}

}  // namespace
