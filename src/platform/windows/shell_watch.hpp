#pragma once
// The shell watch on Windows: a hidden top-level window and window-event hooks that turn
// the shell's notifications into the application's shell events (the shell restarted, the
// screens changed, sleep and lock and the display's power, the power source, the foreground
// window).
//
// It is set up on the user-interface thread and lives there: the window, the session and
// power-setting notifications and the out-of-context hooks all belong to that thread, and
// its message loop delivers every event to `raise` on it, one at a time.

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "pause/rules.hpp"

namespace lumeira::platform::windows {

/// What the log calls the source of the shell events ("windows says: ScreensChanged").
inline constexpr char SHELL_WORD[] = "windows";
inline constexpr wchar_t SHELL_WATCH_CLASS[] = L"LumeiraShellWatch";
inline constexpr wchar_t SHELL_WATCH_TITLE[] = L"Lumeira";
/// The console display's power setting ({6FE69556-704A-47A0-8F24-C28D936FDA47}): its data
/// is 0 when the display turns off, 1 on and 2 dimmed.
inline constexpr GUID CONSOLE_DISPLAY_STATE = {
    0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};

class ShellWatch {
  struct Key {
    explicit Key() = default;
  };

 public:
  /// Sets the watch up on the calling thread. None, with the system's error text in
  /// `error`, when its window cannot be made (nothing else is registered then) or another
  /// watch runs in the process. The session notifications, the hooks and the display's
  /// power notifications are each left out when the system refuses them.
  static std::unique_ptr<ShellWatch> start(std::function<void(pause::ShellEvent)> raise,
                                           std::string& error);
  explicit ShellWatch(Key) {}
  /// Takes every registration back and destroys the window, on the thread that started it.
  ~ShellWatch();
  ShellWatch(const ShellWatch&) = delete;
  ShellWatch& operator=(const ShellWatch&) = delete;

  HWND window() const { return window_; }
  /// The number the registered message "TaskbarCreated" got.
  UINT taskbar_created() const { return taskbar_created_; }

 private:
  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  static void CALLBACK hook_proc(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object,
                                 LONG child, DWORD thread, DWORD time);

  std::function<void(pause::ShellEvent)> raise_;
  UINT taskbar_created_ = 0;
  HWND window_ = nullptr;
  bool session_registered_ = false;
  HWINEVENTHOOK hooks_[3] = {};
  HPOWERNOTIFY display_power_ = nullptr;
};

}  // namespace lumeira::platform::windows
