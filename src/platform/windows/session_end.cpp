#include "platform/windows/session_end.hpp"

#include <atomic>

#include "log/log.hpp"

namespace lumeira::platform::windows {
namespace {

constexpr const wchar_t* SESSION_CLASS = L"LumeiraSession";
// How long a console's close, log-off or shut-down event waits for Quit to finish; Windows
// ends the process 5 s after the event whatever it does.
constexpr DWORD CONSOLE_END_WAIT_MS = 4'000;

// The console's handler has no context of its own: the one instance that listens.
std::atomic<SessionEnd*> listening{nullptr};

}  // namespace

SessionEnd::SessionEnd(std::function<void()> end,
                       std::function<void(std::function<void()>)> run_on_ui)
    : end_(std::move(end)),
      run_on_ui_(std::move(run_on_ui)),
      ended_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.lpfnWndProc = procedure;
  type.hInstance = GetModuleHandleW(nullptr);
  type.lpszClassName = SESSION_CLASS;
  RegisterClassExW(&type);  // fails harmlessly when registered before
  window_ = CreateWindowExW(0, SESSION_CLASS, L"Lumeira", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                            nullptr, GetModuleHandleW(nullptr), this);
  listening.store(this);
  SetConsoleCtrlHandler(console_event, TRUE);
}

SessionEnd::~SessionEnd() {
  SetConsoleCtrlHandler(console_event, FALSE);
  listening.store(nullptr);
  if (window_) DestroyWindow(window_);
  if (ended_) CloseHandle(ended_);
}

void SessionEnd::loop_ended() { SetEvent(ended_); }

LRESULT CALLBACK SessionEnd::procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(l);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<SessionEnd*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_QUERYENDSESSION:
      return TRUE;  // nothing unsaved: every change is saved when it is made
    case WM_ENDSESSION:
      // The process ends when this returns: Quit runs to its end first.
      if (w == TRUE && self != nullptr && self->end_) {
        log::line("the Windows session is ending");
        self->end_();
      }
      return 0;
    default:
      return DefWindowProcW(window, message, w, l);
  }
}

// On a thread of its own: Quit is handed to the user-interface thread. Ctrl+C and Ctrl+Break
// are answered at once; the console's close, log-off and shut-down end the process when this
// returns, so those wait for the loop to end first.
BOOL WINAPI SessionEnd::console_event(DWORD kind) {
  SessionEnd* self = listening.load();
  if (self == nullptr || !self->end_) return FALSE;
  self->run_on_ui_([self] { self->end_(); });
  if (kind == CTRL_CLOSE_EVENT || kind == CTRL_LOGOFF_EVENT || kind == CTRL_SHUTDOWN_EVENT) {
    WaitForSingleObject(self->ended_, CONSOLE_END_WAIT_MS);
  }
  return TRUE;
}

}  // namespace lumeira::platform::windows
