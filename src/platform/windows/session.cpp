// The platform as the entry point sees it, on Windows: Win32 windows and WebView2 for the
// shell, the message loop, and the session's end (log-off, shut-down, a console's Ctrl+C).

#include <objbase.h>
#include <windows.h>

#include <atomic>

#include "log/log.hpp"
#include "platform/platform.hpp"
#include "system/files.hpp"
#include "platform/windows/pending.hpp"
#include "platform/windows/text.hpp"
#include "platform/windows/webview_host.hpp"
#include "platform/windows/windows_shell.hpp"

namespace lumeira::platform {
namespace {

using windows::WebViewHost;
using windows::WindowsShell;

constexpr const wchar_t* SESSION_CLASS = L"LumeiraSession";
// How long a console's close, log-off or shut-down event waits for Quit to finish; Windows
// ends the process 5 s after the event whatever it does.
constexpr DWORD CONSOLE_END_WAIT_MS = 4'000;

class WindowsSession;
std::atomic<WindowsSession*> console_session{nullptr};

class WindowsSession final : public windows::PendingSession {
 public:
  explicit WindowsSession(std::unique_ptr<WebViewHost> host)
      : host_(std::move(host)), shell_(host_.get()), ended_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    // The session's end is broadcast to top-level windows only: this one is never shown.
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = session_procedure;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = SESSION_CLASS;
    RegisterClassExW(&type);
    session_window_ = CreateWindowExW(0, SESSION_CLASS, L"Lumeira", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                                      nullptr, GetModuleHandleW(nullptr), this);
  }

  ~WindowsSession() override {
    console_session.store(nullptr);
    SetConsoleCtrlHandler(console_event, FALSE);
    if (session_window_) DestroyWindow(session_window_);
    if (ended_) CloseHandle(ended_);
  }

  web::Shell& shell() override { return shell_; }
  void set_dispatch(Dispatch dispatch) override { shell_.set_dispatch(std::move(dispatch)); }
  void set_exit_request(ExitRequest request) override { shell_.set_exit_request(std::move(request)); }

  void on_end_request(std::function<void()> end) override {
    end_ = std::move(end);
    console_session.store(this);
    SetConsoleCtrlHandler(console_event, TRUE);
  }

  int run() override {
    const int code = shell_.run();
    SetEvent(ended_);
    return code;
  }

 private:
  static LRESULT CALLBACK session_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(l);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<WindowsSession*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
      case WM_QUERYENDSESSION:
        return TRUE;  // nothing unsaved: every change is saved when it is made
      case WM_ENDSESSION:
        // The process ends when this returns: Quit runs to its end first.
        if (w == TRUE && self && self->end_) {
          log::line("the Windows session is ending");
          self->end_();
        }
        return 0;
      default:
        return DefWindowProcW(window, message, w, l);
    }
  }

  // On a thread of its own: Quit is handed to the user-interface thread. Ctrl+C and
  // Ctrl+Break are answered at once; the console's close, log-off and shut-down end the
  // process when this returns, so those wait for the loop to end first.
  static BOOL WINAPI console_event(DWORD kind) {
    WindowsSession* self = console_session.load();
    if (self == nullptr || !self->end_) return FALSE;
    self->shell_.run_on_ui([self] { self->end_(); });
    if (kind == CTRL_CLOSE_EVENT || kind == CTRL_LOGOFF_EVENT || kind == CTRL_SHUTDOWN_EVENT) {
      WaitForSingleObject(self->ended_, CONSOLE_END_WAIT_MS);
    }
    return TRUE;
  }

  std::unique_ptr<WebViewHost> host_;
  WindowsShell shell_;
  HANDLE ended_;
  HWND session_window_ = nullptr;
  std::function<void()> end_;
};

}  // namespace

std::unique_ptr<Session> open_session(int&, char**&, const std::optional<std::filesystem::path>& data_folder,
                                      std::string& error) {
  // Sizes are worked out per screen, at each screen's own scale.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(com)) {
    error = "COM cannot be initialised: " + windows::error_text(static_cast<unsigned long>(com), true);
    return nullptr;
  }
  // The pages' web storage and caches live in the data folder; without one, in the runtime's
  // default place.
  std::optional<std::filesystem::path> profile;
  if (data_folder) {
    profile = *data_folder / "webview";
    system::make_private_folder(*profile);
  }
  auto host = WebViewHost::create(profile, error);
  if (!host) return nullptr;
  return std::make_unique<WindowsSession>(std::move(host));
}

}  // namespace lumeira::platform
