#pragma once
// The system asking the program to end: Windows' log-off and shut-down (WM_QUERYENDSESSION and
// WM_ENDSESSION, broadcast to top-level windows, so a hidden one of our own hears them) and a
// console's Ctrl+C, Ctrl+Break and close, when the program has a console.

#include <windows.h>

#include <functional>

namespace lumeira::platform::windows {

class SessionEnd {
 public:
  /// `end` runs on the user-interface thread (this one): at once for the session's end, which
  /// ends the process when the message returns, and through `run_on_ui` for a console's
  /// event, which arrives on a thread of its own.
  SessionEnd(std::function<void()> end, std::function<void(std::function<void()>)> run_on_ui);
  ~SessionEnd();
  SessionEnd(const SessionEnd&) = delete;
  SessionEnd& operator=(const SessionEnd&) = delete;

  /// The hidden window that hears the session's end.
  HWND window() const { return window_; }
  /// The event loop has ended: a console event waiting for it may return.
  void loop_ended();

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l);
  static BOOL WINAPI console_event(DWORD kind);

  std::function<void()> end_;
  std::function<void(std::function<void()>)> run_on_ui_;
  HANDLE ended_ = nullptr;
  HWND window_ = nullptr;
};

}  // namespace lumeira::platform::windows
