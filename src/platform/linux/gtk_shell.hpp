#pragma once
// The application shell on GTK 3 and WebKitGTK 4.1: webview windows by label, the
// stored pages under lumeira://app, the command channel and the event channel.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "web/bridge.hpp"
#include "web/shell.hpp"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;

namespace lumeira::platform {

class GtkShell : public web::Shell {
 public:
  /// Receives a command call from one of our pages (on the user-interface thread) and
  /// answers it once through `reply`, on the user-interface thread too.
  using Dispatch = std::function<void(web::Call, std::function<void(web::Answer)> reply)>;
  /// Asked when the last window has closed (no code) or when exit(code) is called.
  using ExitRequest = std::function<bool(std::optional<int> code)>;

  /// Builds the shell: GTK must be initialised. The webview profile lives in
  /// `data_folder`/webview, or in WebKit's default folders without a data folder.
  explicit GtkShell(const std::optional<std::filesystem::path>& data_folder);
  ~GtkShell() override;
  GtkShell(const GtkShell&) = delete;
  GtkShell& operator=(const GtkShell&) = delete;

  void set_dispatch(Dispatch dispatch) { dispatch_ = std::move(dispatch); }
  void set_exit_request(ExitRequest request) { exit_request_ = std::move(request); }
  /// Called on the user-interface thread when a pop-up on Wayland's overlay layer loses the
  /// keyboard: the one change of the active window a Wayland client hears of.
  void set_focus_lost(std::function<void()> lost) { focus_lost_ = std::move(lost); }

  std::optional<std::string> create_window(const web::PageWindow& design) override;
  bool present_window(const std::string& label) override;
  bool place_window(const std::string& label, std::int32_t x, std::int32_t y, double width,
                    double height) override;
  bool hide_window(const std::string& label) override;
  bool window_visible(const std::string& label) const override;
  void run_on_ui_after(std::chrono::milliseconds delay, std::function<void()> task) override;
  bool window_active(const std::string& label) const override;
  bool destroy_window(const std::string& label) override;
  std::vector<std::string> window_labels() const override;
  void emit(std::string_view event, const std::string& payload,
            const std::optional<std::string>& label) override;
  void run_on_ui(std::function<void()> task) override;
  void exit(int code) override;

  /// Runs the event loop until exit; answers the exit code.
  int run();

  // For tests of the platform layer: the webview of a window, and the shared context.
  WebKitWebView* view(const std::string& label) const;
  /// The toplevel window with this label, or null (the wallpaper layer places its own).
  GtkWidget* window(const std::string& label) const;
  WebKitWebContext* context() const;

  struct Window;

 private:
  void answer_request(void* request);
  void window_gone(const std::string& label);

  struct Private;
  std::unique_ptr<Private> p_;
  Dispatch dispatch_;
  ExitRequest exit_request_;
  std::function<void()> focus_lost_;
};

}  // namespace lumeira::platform
