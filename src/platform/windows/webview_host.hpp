#pragma once
// The WebView2 host: one browser environment for the whole application (its profile in the
// data folder, lumeira:// registered as the application's own secure scheme), and webviews
// that fill windows with pages served from the executable, carry the command bridge and
// keep navigation to our own origin.

#include <windows.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "WebView2.h"
#include "web/bridge.hpp"
#include "web/shell.hpp"

namespace lumeira::platform::windows {

/// What a view asks of the window and the application it serves.
struct ViewHandlers {
  /// A call of the bridge from the view's page, on the user-interface thread; answered once
  /// through `reply`, on that thread too.
  std::function<void(web::Call, std::function<void(web::Answer)> reply)> dispatch;
  /// The page's document title, when the window follows it.
  std::function<void(const std::wstring& title)> title;
};

/// One webview filling one window. Its view is made asynchronously: until it is there, the
/// operations remember what they must and scripts are dropped (no page listens yet).
class PageView {
 public:
  struct State;
  explicit PageView(std::shared_ptr<State> state);
  /// Closes the webview.
  ~PageView();
  PageView(const PageView&) = delete;
  PageView& operator=(const PageView&) = delete;

  /// Sizes the view to its window's client area (after the window changed size).
  void fit();
  /// Tells the view its window moved, so that its pop-ups (menus, pickers) follow.
  void moved();
  /// Whether the view renders: off while its window is hidden or minimised.
  void set_visible(bool visible);
  /// Gives the page the keyboard focus.
  void focus();
  /// Runs `script` in the page, when it shows a page of our own origin.
  void run_script(const std::string& script);
  /// Whether the webview has been made.
  bool ready() const;

 private:
  std::shared_ptr<State> state_;
};

/// A request of a page to the bridge, read from WebView2's request: its address, method,
/// headers and body, with the calling window's label and the address of the page it shows.
web::BridgeRequest read_bridge_request(ICoreWebView2WebResourceRequest* request, std::string caller,
                                       std::string page);

class WebViewHost {
 public:
  /// Makes the environment, with the profile in `profile_folder` (the runtime's default
  /// without one), waiting for the runtime's answer while dispatching this thread's messages.
  /// COM must be initialised on this thread as a single-threaded apartment. None when there
  /// is no environment: `error` says why (no WebView2 runtime, no loader beside the program).
  static std::unique_ptr<WebViewHost> create(
      const std::optional<std::filesystem::path>& profile_folder, std::string& error);
  ~WebViewHost();
  WebViewHost(const WebViewHost&) = delete;
  WebViewHost& operator=(const WebViewHost&) = delete;

  /// Fills `window` (ours or made elsewhere: the desktop layer's sky windows) with a webview
  /// showing `design.page`, under `design.label`, with its start script and background. None
  /// when the view cannot even be asked for: `error` says why; a view that fails later is
  /// logged.
  std::unique_ptr<PageView> fill(HWND window, const web::PageWindow& design, ViewHandlers handlers,
                                 std::string& error);

 private:
  struct Environment;
  explicit WebViewHost(std::unique_ptr<Environment> environment);
  std::unique_ptr<Environment> environment_;
};

}  // namespace lumeira::platform::windows
