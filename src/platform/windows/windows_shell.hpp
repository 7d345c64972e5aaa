#pragma once
// The application shell on Win32 windows and WebView2: page windows by label, the event
// channel, tasks on the user-interface thread through a message-only window, and the end of
// the run.

#include <windows.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/windows/webview_host.hpp"
#include "web/bridge.hpp"
#include "web/shell.hpp"

namespace lumeira::platform::windows {

class WindowsShell final : public web::Shell {
 public:
  using Dispatch = std::function<void(web::Call, std::function<void(web::Answer)> reply)>;
  using ExitRequest = std::function<bool(std::optional<int> code)>;

  /// Built on the user-interface thread, which it then belongs to. Windows are filled with
  /// pages by `host`; without one (the shell's own tests) they stay empty.
  explicit WindowsShell(WebViewHost* host);
  ~WindowsShell() override;
  WindowsShell(const WindowsShell&) = delete;
  WindowsShell& operator=(const WindowsShell&) = delete;

  void set_dispatch(Dispatch dispatch) { dispatch_ = std::move(dispatch); }
  void set_exit_request(ExitRequest request) { exit_request_ = std::move(request); }

  std::optional<std::string> create_window(const web::PageWindow& design) override;
  bool present_window(const std::string& label) override;
  bool place_window(const std::string& label, std::int32_t x, std::int32_t y, double width,
                    double height) override;
  bool hide_window(const std::string& label) override;
  bool window_visible(const std::string& label) const override;
  bool window_active(const std::string& label) const override;
  bool destroy_window(const std::string& label) override;
  std::vector<std::string> window_labels() const override;
  void emit(std::string_view event, const std::string& payload,
            const std::optional<std::string>& label) override;
  void run_on_ui(std::function<void()> task) override;
  void run_on_ui_after(std::chrono::milliseconds delay, std::function<void()> task) override;
  void exit(int code) override;

  /// Fills a window made elsewhere (the desktop layer's sky windows) with `design.page` and
  /// keeps it under `design.label` like the shell's own: its view follows the window's size
  /// and visibility, and it leaves the shell when it is destroyed. The window keeps its own
  /// styles, place and size.
  std::optional<std::string> adopt_window(HWND window, const web::PageWindow& design);
  /// The window with this label, or null.
  HWND window(const std::string& label) const;

  /// Runs the message loop until exit; answers the exit code.
  int run();

  struct Record;

 private:
  static LRESULT CALLBACK page_procedure(HWND window, UINT message, WPARAM w, LPARAM l);
  static LRESULT CALLBACK adopted_procedure(HWND window, UINT message, WPARAM w, LPARAM l,
                                            UINT_PTR id, DWORD_PTR data);
  static LRESULT CALLBACK tasks_procedure(HWND window, UINT message, WPARAM w, LPARAM l);
  std::optional<LRESULT> page_message(Record& record, UINT message, WPARAM w, LPARAM l);
  void after_message(Record& record, UINT message);
  std::optional<std::string> fill(Record& record);
  void run_tasks();
  void run_timer(UINT_PTR id);
  void window_gone(const std::string& label);
  Record* find(const std::string& label) const;

  WebViewHost* host_;
  HWND tasks_window_ = nullptr;
  std::mutex tasks_lock_;
  std::deque<std::function<void()>> tasks_;
  std::map<UINT_PTR, std::function<void()>> timers_;
  UINT_PTR next_timer_ = 1;
  std::map<std::string, std::unique_ptr<Record>> windows_;
  Dispatch dispatch_;
  ExitRequest exit_request_;
};

}  // namespace lumeira::platform::windows
