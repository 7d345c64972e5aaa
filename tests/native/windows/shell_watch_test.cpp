// The shell watch: its hidden top-level window, the messages and window events it turns into
// shell events, delivered by the user-interface thread's message loop.
#include "platform/windows/shell_watch.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "desktop_harness.hpp"
#include "pause/rules.hpp"

namespace {

using namespace desktop_test;
using namespace lumeira;
using namespace lumeira::platform::windows;
using pause::ShellEvent;

// The events as the application's dispatcher logs them ("windows says: …"), foreground
// changes unlogged but counted here as "Foreground".
struct Dispatched {
  std::vector<std::string> lines;
  std::string joined() const {
    std::string out;
    for (const auto& line : lines) out += line + "\n";
    return out;
  }
  void raise(ShellEvent event) {
    if (event == ShellEvent::foreground) {
      lines.emplace_back("Foreground");
    } else {
      lines.push_back(std::string(SHELL_WORD) + " says: " + std::string(pause::event_name(event)));
    }
  }
};

class ShellWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    watch = ShellWatch::start([this](ShellEvent event) { seen.raise(event); }, error);
    ASSERT_NE(watch, nullptr) << error;
  }
  Dispatched seen;
  std::unique_ptr<ShellWatch> watch;
};

TEST_F(ShellWatchTest, IsAHiddenTopLevelWindowOfItsOwnClass) {
  const HWND window = FindWindowW(SHELL_WATCH_CLASS, SHELL_WATCH_TITLE);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window, watch->window());
  EXPECT_EQ(GetAncestor(window, GA_PARENT), GetDesktopWindow()) << "not top-level";
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)) & ~WS_CLIPSIBLINGS,
            DWORD{WS_POPUP});
  EXPECT_NE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW, 0);
  EXPECT_EQ(watch->taskbar_created(), RegisterWindowMessageW(L"TaskbarCreated"));

  std::string error;
  EXPECT_EQ(ShellWatch::start([](ShellEvent) {}, error), nullptr);
  EXPECT_EQ(error, "another shell watch is running");
  // Once it is gone, a new one starts (the class left registered serves again).
  watch.reset();
  EXPECT_EQ(FindWindowW(SHELL_WATCH_CLASS, nullptr), nullptr);
  watch = ShellWatch::start([this](ShellEvent event) { seen.raise(event); }, error);
  ASSERT_NE(watch, nullptr) << error;
}

TEST_F(ShellWatchTest, MessagesBecomeShellEvents) {
  const HWND window = watch->window();
  // "TaskbarCreated" is broadcast to every top-level window, as the taskbar does.
  DWORD_PTR result = 0;
  SendMessageTimeoutW(HWND_BROADCAST, watch->taskbar_created(), 0, 0, SMTO_ABORTIFHUNG, 5000,
                      &result);
  SendMessageW(window, WM_DISPLAYCHANGE, 32, MAKELPARAM(1920, 1080));
  SendMessageW(window, WM_SETTINGCHANGE, SPI_SETWORKAREA, 0);
  SendMessageW(window, WM_SETTINGCHANGE, 0, 0);  // another setting: nothing
  RECT suggested{0, 0, 0, 0};
  SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  SendMessageW(window, WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
  SendMessageW(window, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0);
  SendMessageW(window, WM_POWERBROADCAST, PBT_APMPOWERSTATUSCHANGE, 0);
  SendMessageW(window, WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 0);
  SendMessageW(window, WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, 0);

  // The console display's power, off, dimmed, on; and another setting, and a short one.
  const auto display = [&](const GUID& setting, DWORD length, DWORD state) {
    struct {
      POWERBROADCAST_SETTING head;
      BYTE rest[8];
    } message{};
    message.head.PowerSetting = setting;
    message.head.DataLength = length;
    std::memcpy(message.head.Data, &state, sizeof state);
    SendMessageW(window, WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE,
                 reinterpret_cast<LPARAM>(&message));
  };
  display(CONSOLE_DISPLAY_STATE, 4, 0);
  display(CONSOLE_DISPLAY_STATE, 4, 2);
  display(CONSOLE_DISPLAY_STATE, 4, 1);
  const GUID other = {0x02731015, 0x4510, 0x4526, {0x99, 0xe6, 0xe5, 0xa1, 0x7e, 0xbd, 0x1a, 0xea}};
  display(other, 4, 0);
  display(CONSOLE_DISPLAY_STATE, 2, 0);
  // Posted messages come through the thread's message loop.
  PostMessageW(window, WM_DISPLAYCHANGE, 32, MAKELPARAM(1920, 1080));
  ASSERT_TRUE(pump_until([&] { return seen.lines.size() >= 13; })) << seen.joined();

  const std::vector<std::string> expected = {"windows says: ExplorerRestarted",
                                             "windows says: ScreensChanged",
                                             "windows says: ScreensChanged",
                                             "windows says: ScreensChanged",
                                             "windows says: Pause",
                                             "windows says: Resume",
                                             "windows says: Power",
                                             "windows says: Pause",
                                             "windows says: Resume",
                                             "windows says: Pause",
                                             "windows says: Resume",
                                             "windows says: Resume",
                                             "windows says: ScreensChanged"};
  EXPECT_EQ(seen.lines, expected);
}

TEST_F(ShellWatchTest, WindowEventsAboutWholeWindowsAreForegroundChanges) {
  const HWND other =
      CreateWindowExW(0, L"STATIC", L"another program", WS_POPUP | WS_VISIBLE, 10, 10, 200, 100,
                      nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(other, nullptr);
  seen.lines.clear();
  // Wine raises none of these by itself; a program may, and the hooks hear it.
  NotifyWinEvent(EVENT_SYSTEM_FOREGROUND, other, OBJID_CLIENT, CHILDID_SELF);  // a part: no
  NotifyWinEvent(EVENT_SYSTEM_MENUSTART, other, OBJID_WINDOW, CHILDID_SELF);   // not hooked
  NotifyWinEvent(EVENT_SYSTEM_FOREGROUND, other, OBJID_WINDOW, CHILDID_SELF);
  NotifyWinEvent(EVENT_SYSTEM_MINIMIZESTART, other, OBJID_WINDOW, CHILDID_SELF);
  NotifyWinEvent(EVENT_SYSTEM_MINIMIZEEND, other, OBJID_WINDOW, CHILDID_SELF);
  NotifyWinEvent(EVENT_SYSTEM_MOVESIZEEND, other, OBJID_WINDOW, CHILDID_SELF);
  // The events come in the order they were raised: once the fourth hooked one is in, the
  // two sent before it have been heard or dropped.
  const auto foregrounds = [&] {
    return std::count(seen.lines.begin(), seen.lines.end(), std::string("Foreground"));
  };
  ASSERT_TRUE(pump_until([&] { return foregrounds() >= 4; })) << seen.lines.size();
  EXPECT_EQ(seen.lines, std::vector<std::string>(4, "Foreground"));
  DestroyWindow(other);
}

}  // namespace
