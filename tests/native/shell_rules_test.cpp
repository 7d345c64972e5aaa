// The Windows shell's layer and notifications as plain decisions: which window holds the sky
// windows, when they are layered, where a child goes in a mirrored parent, and what each
// message, window event, class and power line means.
#include <gtest/gtest.h>

#include "pause/shell_signals.hpp"
#include "wallpaper/shell_layer.hpp"

namespace {

using namespace lumeira;
using pause::ShellEvent;
namespace n = pause::shell_numbers;

TEST(ShellLayer, ClassicParentIsTheWorkerAfterTheIconViewsHolder) {
  using W = wallpaper::TopWindow;
  struct Case {
    const char* what;
    std::vector<W> z_order;
    std::optional<std::size_t> parent;
  };
  const Case cases[] = {
      {"the usual order", {{"WorkerW", true}, {"WorkerW", false}, {"Progman", false}}, 1},
      {"a WorkerW above the holder does not count",
       {{"WorkerW", false},
        {"Notepad", false},
        {"WorkerW", true},
        {"Edit", false},
        {"WorkerW", false}},
       4},
      {"the first holder decides", {{"Progman", true}, {"WorkerW", true}, {"WorkerW", false}}, 1},
      {"no WorkerW after the holder", {{"WorkerW", false}, {"Progman", true}}, std::nullopt},
      {"no holder", {{"WorkerW", false}, {"Progman", false}}, std::nullopt},
      {"nothing", {}, std::nullopt},
      {"class names are exact",
       {{"Progman", true}, {"workerw", false}, {"WorkerW2", false}},
       std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(wallpaper::classic_parent(c.z_order), c.parent) << c.what;
}

TEST(ShellLayer, LayeredInTheRaisedLayoutOrWhenForcedByExactlyOne) {
  EXPECT_TRUE(wallpaper::layered_forced(std::string("1")));
  for (const char* other : {"", "0", "01", "1 ", "true", "yes"}) {
    EXPECT_FALSE(wallpaper::layered_forced(std::string(other))) << other;
  }
  EXPECT_FALSE(wallpaper::layered_forced(std::nullopt));
  EXPECT_TRUE(wallpaper::layered_mode(wallpaper::LAYER_RAISED, false));
  EXPECT_FALSE(wallpaper::layered_mode(wallpaper::LAYER_CLASSIC, false));
  EXPECT_TRUE(wallpaper::layered_mode(wallpaper::LAYER_CLASSIC, true));
}

TEST(ShellLayer, ChildBoxCoversTheScreenInPlainAndMirroredParents) {
  // A 1920 × 1080 screen at (1920, 0) in a parent at the desktop's origin.
  EXPECT_EQ(wallpaper::child_box(1920, 0, 3840, 1080), (wallpaper::ChildBox{1920, 0, 1920, 1080}));
  // The same in a mirrored parent 3840 wide: x runs from the right edge.
  EXPECT_EQ(wallpaper::child_box(1920, 0, 0, 1080), (wallpaper::ChildBox{0, 0, 1920, 1080}));
  // A screen left of and above the parent's origin.
  EXPECT_EQ(wallpaper::child_box(-1280, -1024, 0, 0),
            (wallpaper::ChildBox{-1280, -1024, 1280, 1024}));
}

TEST(ShellSignals, MessagesMapToTheirEvents) {
  constexpr std::uint32_t TASKBAR = 0xC123;  // as RegisterWindowMessage might answer
  struct Case {
    std::uint32_t message;
    std::uint64_t wparam;
    std::optional<std::uint32_t> display;
    std::optional<ShellEvent> event;
  };
  const Case cases[] = {
      {TASKBAR, 0, {}, ShellEvent::explorer_restarted},
      {n::DISPLAY_CHANGE, 32, {}, ShellEvent::screens_changed},
      {n::DPI_CHANGED, 0x00900090, {}, ShellEvent::screens_changed},
      {n::SETTING_CHANGE, n::WORK_AREA_SET, {}, ShellEvent::screens_changed},
      {n::SETTING_CHANGE, 0, {}, std::nullopt},       // another setting (a policy, the locale)
      {n::SETTING_CHANGE, 0x0014, {}, std::nullopt},  // SPI_SETDESKWALLPAPER
      {n::POWER_BROADCAST, n::SUSPEND, {}, ShellEvent::pause},
      {n::POWER_BROADCAST, n::RESUME_AUTOMATIC, {}, ShellEvent::resume},
      {n::POWER_BROADCAST, n::POWER_STATUS_CHANGE, {}, ShellEvent::power},
      {n::POWER_BROADCAST, 0x0007, {}, std::nullopt},  // PBT_APMRESUMESUSPEND
      {n::POWER_BROADCAST, n::POWER_SETTING_CHANGE, 0, ShellEvent::pause},
      {n::POWER_BROADCAST, n::POWER_SETTING_CHANGE, 1, ShellEvent::resume},
      {n::POWER_BROADCAST, n::POWER_SETTING_CHANGE, 2, ShellEvent::resume},
      {n::POWER_BROADCAST, n::POWER_SETTING_CHANGE, 3, std::nullopt},
      {n::POWER_BROADCAST, n::POWER_SETTING_CHANGE, {}, std::nullopt},  // another setting
      {n::SESSION_CHANGE, n::SESSION_LOCK, {}, ShellEvent::pause},
      {n::SESSION_CHANGE, n::SESSION_UNLOCK, {}, ShellEvent::resume},
      {n::SESSION_CHANGE, 0x0005, {}, std::nullopt},  // WTS_SESSION_LOGON
      {0x0010, 0, {}, std::nullopt},                  // WM_CLOSE
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pause::event_for_message(c.message, c.wparam, TASKBAR, c.display), c.event)
        << std::hex << c.message << " " << c.wparam;
  }
  // Without a registered number nothing is taken for the taskbar's return, WM_NULL least.
  EXPECT_EQ(pause::event_for_message(0, 0, 0, std::nullopt), std::nullopt);
}

TEST(ShellSignals, OnlyEventsAboutTheWindowItselfAreForegroundChanges) {
  EXPECT_EQ(pause::event_for_win_event(n::OBJECT_WINDOW), ShellEvent::foreground);
  for (const std::int32_t part : {-4, -1, -2, -3, 5}) {  // client, system menu, title bar…
    EXPECT_EQ(pause::event_for_win_event(part), std::nullopt) << part;
  }
}

TEST(ShellSignals, DesktopAndTaskbarClassesNeverCover) {
  using pause::WindowKind;
  EXPECT_EQ(pause::kind_for_class(L"Progman"), WindowKind::desktop);
  EXPECT_EQ(pause::kind_for_class(L"WorkerW"), WindowKind::desktop);
  EXPECT_EQ(pause::kind_for_class(L"Shell_TrayWnd"), WindowKind::dock);
  EXPECT_EQ(pause::kind_for_class(L"Shell_SecondaryTrayWnd"), WindowKind::dock);
  for (const wchar_t* other : {L"Notepad", L"progman", L"WorkerWx", L"", L"Chrome_WidgetWin_1"}) {
    EXPECT_EQ(pause::kind_for_class(other), WindowKind::normal);
  }
}

TEST(ShellSignals, AcLineStatusTellsBattery) {
  EXPECT_EQ(pause::battery_from_ac_line(0), true);
  EXPECT_EQ(pause::battery_from_ac_line(1), false);
  EXPECT_EQ(pause::battery_from_ac_line(255), std::nullopt);
  EXPECT_EQ(pause::battery_from_ac_line(2), std::nullopt);
}

}  // namespace
