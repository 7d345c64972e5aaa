// The platform as the entry point sees it, on Windows: Win32 windows and WebView2 for the
// shell, the message loop, and the session's end (log-off, shut-down, a console's Ctrl+C).

#include <objbase.h>
#include <windows.h>

#include "log/log.hpp"
#include "platform/platform.hpp"
#include "platform/windows/pending.hpp"
#include "platform/windows/session_end.hpp"
#include "platform/windows/text.hpp"
#include "platform/windows/webview_host.hpp"
#include "platform/windows/windows_shell.hpp"
#include "system/files.hpp"

namespace lumeira::platform {
namespace {

using windows::WebViewHost;
using windows::WindowsShell;

class WindowsSession final : public windows::PendingSession {
 public:
  explicit WindowsSession(std::unique_ptr<WebViewHost> host)
      : host_(std::move(host)), shell_(host_.get()) {}

  web::Shell& shell() override { return shell_; }
  void set_dispatch(Dispatch dispatch) override { shell_.set_dispatch(std::move(dispatch)); }
  void set_exit_request(ExitRequest request) override {
    shell_.set_exit_request(std::move(request));
  }

  void on_end_request(std::function<void()> end) override {
    end_ = std::make_unique<windows::SessionEnd>(
        std::move(end), [this](std::function<void()> task) { shell_.run_on_ui(std::move(task)); });
  }

  int run() override {
    const int code = shell_.run();
    if (end_) end_->loop_ended();
    return code;
  }

 private:
  std::unique_ptr<WebViewHost> host_;
  WindowsShell shell_;
  std::unique_ptr<windows::SessionEnd> end_;
};

}  // namespace

std::unique_ptr<Session> open_session(int&, char**&,
                                      const std::optional<std::filesystem::path>& data_folder,
                                      std::string& error) {
  // Sizes are worked out per screen, at each screen's own scale.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(com)) {
    error =
        "COM cannot be initialised: " + windows::error_text(static_cast<unsigned long>(com), true);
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
