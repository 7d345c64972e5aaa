// The platform as the entry point sees it, on Windows: Win32 windows and WebView2 for the
// shell, the sky windows in the shell's desktop layer, the shell watch and the pause facts,
// the tray icon, the adhan's sound (Media Foundation), the prayer notifications and the
// location (the Windows Runtime), the message loop, and the session's end (log-off,
// shut-down, a console's Ctrl+C).

#include <objbase.h>
#include <windows.h>

#include "log/log.hpp"
#include "platform/platform.hpp"
#include "platform/windows/desktop_facts.hpp"
#include "platform/windows/desktop_layer.hpp"
#include "platform/windows/flyout_window.hpp"
#include "platform/windows/geolocator.hpp"
#include "platform/windows/session_end.hpp"
#include "platform/windows/shell_watch.hpp"
#include "platform/windows/sound.hpp"
#include "platform/windows/system.hpp"
#include "platform/windows/text.hpp"
#include "platform/windows/toasts.hpp"
#include "platform/windows/tray_icon.hpp"
#include "platform/windows/webview_host.hpp"
#include "platform/windows/windows_shell.hpp"
#include "system/files.hpp"
#include "wallpaper/layer.hpp"

namespace lumeira::platform {
namespace {

using windows::WebViewHost;
using windows::WindowsShell;

class WindowsSession final : public Session {
 public:
  explicit WindowsSession(std::unique_ptr<WebViewHost> host)
      : host_(std::move(host)), shell_(host_.get()) {}

  ~WindowsSession() override {
    // The sky watch and placements first: they reach the desktop's windows.
    layer_.reset();
    desktop_.reset();
  }

  web::Shell& shell() override { return shell_; }
  void set_dispatch(Dispatch dispatch) override { shell_.set_dispatch(std::move(dispatch)); }
  void set_exit_request(ExitRequest request) override {
    shell_.set_exit_request(std::move(request));
  }

  void on_end_request(std::function<void()> end) override {
    end_ = std::make_unique<windows::SessionEnd>(
        std::move(end), [this](std::function<void()> task) { shell_.run_on_ui(std::move(task)); });
  }

  // The sky windows are made by the desktop layer and filled by the shell like its own page
  // windows, so that the pages' events and the bridge reach them.
  void place_wallpapers(WallpaperHooks hooks) override {
    windows::SkyHost host;
    host.fill = [this](HWND window, const windows::SkyWindowDesign& design) {
      web::PageWindow page;
      page.label = design.label;
      page.page = design.page;
      page.title = design.title;
      page.start_script = design.start_script;
      char colour[8];
      std::snprintf(colour, sizeof colour, "#%02x%02x%02x", GetRValue(design.background),
                    GetGValue(design.background), GetBValue(design.background));
      page.background = colour;
      page.decorated = false;
      page.page_title = false;
      return shell_.adopt_window(window, page);
    };
    desktop_ = std::make_unique<windows::WindowsDesktop>(std::move(host));
    wallpaper::LayerSeams seams;
    seams.run_on_ui = [this](std::function<void()> task) { shell_.run_on_ui(std::move(task)); };
    seams.log = hooks.log;
    seams.forget_told = std::move(hooks.forget_told);
    seams.evaluate_pause = std::move(hooks.evaluate_pause);
    layer_ = std::make_unique<wallpaper::WallpaperLayer>(*desktop_, std::move(seams));
    facts_.set_layer(layer_.get());
    layer_->request_placement(std::chrono::milliseconds(0));
  }
  void request_placement(std::chrono::milliseconds delay) override {
    if (layer_) layer_->request_placement(delay);
  }
  void start_sky_watch() override {
    if (layer_) layer_->start_sky_watch();
  }
  // Quit: the sky windows go and Windows paints the user's own picture again.
  void restore_desktop_picture() override {
    if (layer_) layer_->restore_desktop_picture();
    windows::restore_desktop_picture();
  }

  std::optional<std::string> start_shell_watch(
      std::function<void(pause::ShellEvent)> raise) override {
    std::string error;
    watch_ = windows::ShellWatch::start(std::move(raise), error);
    if (!watch_) return error;
    return std::nullopt;
  }
  std::string_view shell_word() const override { return windows::SHELL_WORD; }
  pause::DesktopFacts& desktop_facts() override { return facts_; }

  std::shared_ptr<tray::TrayIcon> create_tray_icon(tray::IconHandlers handlers) override {
    windows::TrayIconOptions options;
    options.log = [](std::string_view text) { log::line(text); };
    return windows::make_tray_icon(std::move(handlers), std::move(options));
  }
  std::vector<tray::FlyoutScreen> flyout_screens() override { return windows::flyout_screens(); }

  adhan::Sound& sound() override { return sound_; }
  // A notification's buttons launch the program with lumeira:open or lumeira:stop (the
  // registered address), which reach the running copy as a second launch.
  adhan::Notifier& notifier(std::function<void(std::string_view)>) override { return notifier_; }
  system::Locator& locator() override { return locator_; }

  int run() override {
    const int code = shell_.run();
    if (end_) end_->loop_ended();
    return code;
  }

 private:
  std::unique_ptr<WebViewHost> host_;
  WindowsShell shell_;
  std::unique_ptr<windows::SessionEnd> end_;
  std::unique_ptr<windows::WindowsDesktop> desktop_;
  std::unique_ptr<wallpaper::WallpaperLayer> layer_;
  windows::WindowsDesktopFacts facts_;
  std::unique_ptr<windows::ShellWatch> watch_;
  windows::MediaEngineSound sound_;
  windows::ToastNotifier notifier_{windows::has_package_identity()};
  windows::Geolocator locator_;
};

}  // namespace

// A program started from its shortcut has no standard error to read: the user gets a message
// box, in the words the log has. A caller that reads standard error (a script, the tests)
// gets the line alone.
void show_start_failure(const std::string& text) {
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error != nullptr && error != INVALID_HANDLE_VALUE && GetFileType(error) != FILE_TYPE_UNKNOWN) {
    return;
  }
  MessageBoxW(nullptr, windows::widen(text).c_str(), L"Lumeira", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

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
