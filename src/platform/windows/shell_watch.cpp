/*
 * Turns Windows broadcasts and window events into `pause::ShellEvent` values handed to one `raise`
 * callback. `start` claims the process-wide `running` slot, then makes a hidden top-level window
 * and adds, on top of it, session notifications, three out-of-context WinEvent hooks and the
 * display's power-setting notification. The static `window_proc` and `hook_proc` find the watch
 * through `running` and leave the decision about which event a message means to
 * `pause::event_for_message` and `pause::event_for_win_event`. The destructor takes every
 * registration back and frees the slot, so a later `start` can succeed.
 */
#include "platform/windows/shell_watch.hpp"

#include <wtsapi32.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <utility>

#include "pause/shell_signals.hpp"
#include "platform/windows/text.hpp"

namespace lumeira::platform::windows {

namespace numbers = pause::shell_numbers;
// These tie the neutral numbers that `pause` compares messages against to Windows' own constants:
// a mismatch stops the build instead of misreading a message.
static_assert(numbers::DISPLAY_CHANGE == WM_DISPLAYCHANGE);
static_assert(numbers::SETTING_CHANGE == WM_SETTINGCHANGE);
static_assert(numbers::DPI_CHANGED == WM_DPICHANGED);
static_assert(numbers::POWER_BROADCAST == WM_POWERBROADCAST);
static_assert(numbers::SESSION_CHANGE == WM_WTSSESSION_CHANGE);
static_assert(numbers::WORK_AREA_SET == SPI_SETWORKAREA);
static_assert(numbers::SUSPEND == PBT_APMSUSPEND);
static_assert(numbers::POWER_STATUS_CHANGE == PBT_APMPOWERSTATUSCHANGE);
static_assert(numbers::RESUME_AUTOMATIC == PBT_APMRESUMEAUTOMATIC);
static_assert(numbers::POWER_SETTING_CHANGE == PBT_POWERSETTINGCHANGE);
static_assert(numbers::SESSION_LOCK == WTS_SESSION_LOCK);
static_assert(numbers::SESSION_UNLOCK == WTS_SESSION_UNLOCK);
static_assert(numbers::OBJECT_WINDOW == OBJID_WINDOW);

namespace {

// The window procedure and the hook procedure reach the watch through this: hooks carry no
// data of their own.
std::atomic<ShellWatch*> running{nullptr};

// The console display's new state, when the message says it changed.
std::optional<std::uint32_t> display_state(UINT message, WPARAM wparam, LPARAM lparam) {
  // Only a power-setting change with a data block can carry the display state; an `lparam` of 0
  // would be a null pointer.
  if (message != WM_POWERBROADCAST || wparam != PBT_POWERSETTINGCHANGE || lparam == 0) {
    return std::nullopt;
  }
  const auto* setting = reinterpret_cast<const POWERBROADCAST_SETTING*>(lparam);
  // Other power settings arrive on the same message and are ignored; the length check guards the
  // four bytes copied below.
  if (!IsEqualGUID(setting->PowerSetting, CONSOLE_DISPLAY_STATE) || setting->DataLength < 4) {
    return std::nullopt;
  }
  std::uint32_t state = 0;
  // Copied, not cast, because `Data` is a byte array with no alignment promised for a 32-bit read.
  std::memcpy(&state, setting->Data, sizeof state);
  return state;
}

}  // namespace

std::unique_ptr<ShellWatch> ShellWatch::start(std::function<void(pause::ShellEvent)> raise,
                                              std::string& error) {
  // `Key` is private, so only code inside the class can reach the public constructor;
  // `make_unique` still works because the key is made here.
  auto watch = std::make_unique<ShellWatch>(Key{});
  ShellWatch* none = nullptr;
  // Succeeds only when no watch holds the slot. The slot is taken before anything is created,
  // which is why each failure below puts `nullptr` back.
  if (!running.compare_exchange_strong(none, watch.get())) {
    error = "another shell watch is running";
    return nullptr;
  }
  watch->raise_ = std::move(raise);
  // Sent to every top-level window when the taskbar comes up again (Explorer restarted).
  watch->taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");

  HINSTANCE module = GetModuleHandleW(nullptr);
  if (module == nullptr) {
    error = error_text(GetLastError());
    running.store(nullptr);
    return nullptr;
  }
  WNDCLASSW watch_class{};
  watch_class.lpfnWndProc = &ShellWatch::window_proc;
  watch_class.hInstance = module;
  watch_class.lpszClassName = SHELL_WATCH_CLASS;
  // The result is not checked: a failed registration shows up as a failed `CreateWindowExW` below.
  RegisterClassW(&watch_class);  // a class left by an earlier watch serves as well
  // Top-level, not message-only: the broadcasts it waits for reach top-level windows only.
  watch->window_ = CreateWindowExW(WS_EX_TOOLWINDOW, SHELL_WATCH_CLASS, SHELL_WATCH_TITLE, WS_POPUP,
                                   0, 0, 0, 0, nullptr, nullptr, module, nullptr);
  if (watch->window_ == nullptr) {
    error = error_text(GetLastError());
    running.store(nullptr);
    return nullptr;
  }
  // Refusal is kept in `session_registered_`, so the destructor unregisters only what was
  // registered.
  watch->session_registered_ =
      WTSRegisterSessionNotification(watch->window_, NOTIFY_FOR_THIS_SESSION) != FALSE;
  // The third pair is a range from minimise start to minimise end. Process and thread 0 with
  // `WINEVENT_OUTOFCONTEXT` watch every process, and the calls are delivered through this thread's
  // message loop. A refused hook stays null.
  const std::pair<DWORD, DWORD> events[3] = {
      {EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND},
      {EVENT_SYSTEM_MOVESIZEEND, EVENT_SYSTEM_MOVESIZEEND},
      {EVENT_SYSTEM_MINIMIZESTART, EVENT_SYSTEM_MINIMIZEEND}};
  for (int i = 0; i < 3; ++i) {
    watch->hooks_[i] = SetWinEventHook(events[i].first, events[i].second, nullptr,
                                       &ShellWatch::hook_proc, 0, 0, WINEVENT_OUTOFCONTEXT);
  }
  watch->display_power_ = RegisterPowerSettingNotification(watch->window_, &CONSOLE_DISPLAY_STATE,
                                                           DEVICE_NOTIFY_WINDOW_HANDLE);
  return watch;
}

ShellWatch::~ShellWatch() {
  // A watch that lost the slot, or gave it back on a failure path, returns here and so leaves the
  // running watch's registrations alone.
  if (running.load() != this) return;  // never started
  // Notifications and hooks go before the window, and the session unregistration still needs the
  // window's handle.
  if (display_power_ != nullptr) UnregisterPowerSettingNotification(display_power_);
  for (HWINEVENTHOOK hook : hooks_) {
    if (hook != nullptr) UnhookWinEvent(hook);
  }
  if (session_registered_) WTSUnRegisterSessionNotification(window_);
  if (window_ != nullptr) DestroyWindow(window_);
  running.store(nullptr);
}

LRESULT CALLBACK ShellWatch::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  ShellWatch* watch = running.load();
  // Other windows of a class left by an earlier watch, and messages sent during `CreateWindowExW`
  // before `window_` is assigned, get default handling only.
  if (watch == nullptr || watch->window_ != window) {
    return DefWindowProcW(window, message, wparam, lparam);
  }
  const auto event = pause::event_for_message(message, wparam, watch->taskbar_created_,
                                              display_state(message, wparam, lparam));
  if (event && watch->raise_) watch->raise_(*event);
  // TaskbarCreated is answered with 0 here; every other message, including those turned into
  // events, still goes on to default processing.
  if (event == pause::ShellEvent::explorer_restarted) return 0;
  return DefWindowProcW(window, message, wparam, lparam);
}

// Only the object id decides the event; the hook, event kind and window are not looked at.
void CALLBACK ShellWatch::hook_proc(HWINEVENTHOOK, DWORD, HWND, LONG object, LONG, DWORD, DWORD) {
  ShellWatch* watch = running.load();
  if (watch == nullptr) return;
  if (const auto event = pause::event_for_win_event(object); event && watch->raise_) {
    watch->raise_(*event);
  }
}

}  // namespace lumeira::platform::windows
