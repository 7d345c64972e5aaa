#pragma once
// What the Windows shell's notifications mean for the pause rules and the wallpaper layer,
// as plain decisions on the numbers Windows sends: window messages, window events, the
// console display's state, the foreground window's class and the power line's status. The
// Windows layer receives them and raises what these answer.

#include <cstdint>
#include <optional>
#include <string_view>

#include "pause/rules.hpp"

namespace lumeira::pause {

// The numbers Windows sends (winuser.h, pbt.h, wtsapi32.h), named apart from the system
// headers' macros of the same meaning.
namespace shell_numbers {
inline constexpr std::uint32_t DISPLAY_CHANGE = 0x007E;        // WM_DISPLAYCHANGE
inline constexpr std::uint32_t SETTING_CHANGE = 0x001A;        // WM_SETTINGCHANGE
inline constexpr std::uint32_t DPI_CHANGED = 0x02E0;           // WM_DPICHANGED
inline constexpr std::uint32_t POWER_BROADCAST = 0x0218;       // WM_POWERBROADCAST
inline constexpr std::uint32_t SESSION_CHANGE = 0x02B1;        // WM_WTSSESSION_CHANGE
inline constexpr std::uint64_t WORK_AREA_SET = 0x002F;         // SPI_SETWORKAREA
inline constexpr std::uint64_t SUSPEND = 0x0004;               // PBT_APMSUSPEND
inline constexpr std::uint64_t POWER_STATUS_CHANGE = 0x000A;   // PBT_APMPOWERSTATUSCHANGE
inline constexpr std::uint64_t RESUME_AUTOMATIC = 0x0012;      // PBT_APMRESUMEAUTOMATIC
inline constexpr std::uint64_t POWER_SETTING_CHANGE = 0x8013;  // PBT_POWERSETTINGCHANGE
inline constexpr std::uint64_t SESSION_LOCK = 0x0007;          // WTS_SESSION_LOCK
inline constexpr std::uint64_t SESSION_UNLOCK = 0x0008;        // WTS_SESSION_UNLOCK
inline constexpr std::int32_t OBJECT_WINDOW = 0;               // OBJID_WINDOW
}  // namespace shell_numbers

/// A message to the shell watch's window. `taskbar_created` is the number the registered
/// message "TaskbarCreated" got; `display_state` is the console display's new state when the
/// message is a power-setting change for it (0 off, 1 on, 2 dimmed), else none.
std::optional<ShellEvent> event_for_message(std::uint32_t message, std::uint64_t wparam,
                                            std::uint32_t taskbar_created,
                                            std::optional<std::uint32_t> display_state);

/// The console display turning off pauses; turning on or dimming resumes; any other value
/// means nothing.
std::optional<ShellEvent> event_for_display_state(std::uint32_t state);

/// A hooked window event (foreground, move or size ended, minimise started or ended): only
/// one about a window itself, not a part of it, is a foreground change.
std::optional<ShellEvent> event_for_win_event(std::int32_t object_id);

/// What a foreground window of this class is: the desktop (Progman, WorkerW) and the
/// taskbars (Shell_TrayWnd, Shell_SecondaryTrayWnd) never cover a screen.
WindowKind kind_for_class(std::wstring_view class_name);

/// The power status's AC line: 0 offline (on battery), 1 online; anything else (255,
/// unknown) cannot be read.
std::optional<bool> battery_from_ac_line(std::uint8_t ac_line_status);

}  // namespace lumeira::pause
