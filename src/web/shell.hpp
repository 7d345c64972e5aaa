#pragma once
// What the application asks of the platform's shell: windows addressed by label, events to
// the pages, tasks on the user-interface thread, and the end of the run. The Linux
// implementation lives in platform/linux; tests drive the application with a fake.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumeira::web {

/// A webview window showing one served page.
struct PageWindow {
  std::string label;
  std::string page;  // served path, with an optional query: "desktop/feedback.html?report"
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool resizable = false;  // and maximizable
  /// Run in the page's main frame before the page's own scripts (this window's only).
  std::string start_script = {};
  /// The webview's colour before the page paints, "#rrggbb"; empty: the default.
  std::string background = {};
  /// False: built hidden and unplaced, for windows their own part places and shows.
  bool shown = true;
  /// The page's document title becomes the window's title.
  bool page_title = true;
  /// False: no frame or title bar.
  bool decorated = true;
  /// Kept above other windows and out of the taskbar's list (a panel's pop-up).
  bool pop_up = false;
  /// Drawn off screen only, never shown on the desktop (pictures are taken of it).
  bool offscreen = false;
};

class Shell {
 public:
  virtual ~Shell() = default;

  // Windows, on the user-interface thread only.
  /// Builds, centres, shows and focuses a window; an error text when it cannot be made
  /// (for example when a window with that label exists).
  virtual std::optional<std::string> create_window(const PageWindow& design) = 0;
  /// Restores a minimised window, shows it and gives it the keyboard focus without
  /// reloading its page; false when no window has the label.
  virtual bool present_window(const std::string& label) = 0;
  /// Moves the window's top-left corner to (x, y) in physical pixels of the desktop and
  /// sizes its inside to width × height logical pixels; false when no window has the label.
  virtual bool place_window(const std::string& label, std::int32_t x, std::int32_t y,
                            double width, double height) = 0;
  /// Hides the window, keeping its page loaded; false when no window has the label.
  virtual bool hide_window(const std::string& label) = 0;
  /// Whether the window is on screen, and whether it has the keyboard focus.
  virtual bool window_visible(const std::string& label) const = 0;
  virtual bool window_active(const std::string& label) const = 0;
  /// Destroys the window without a close request; false when there is none.
  virtual bool destroy_window(const std::string& label) = 0;
  virtual std::vector<std::string> window_labels() const = 0;

  /// Sends an event with a JSON payload to every window of the application's own pages,
  /// or only to the one with `label`. Callable from any thread.
  virtual void emit(std::string_view event, const std::string& payload,
                    const std::optional<std::string>& label = std::nullopt) = 0;

  /// Runs `task` on the user-interface thread. Callable from any thread.
  virtual void run_on_ui(std::function<void()> task) = 0;
  /// Runs `task` on the user-interface thread once `delay` has passed; user-interface
  /// thread only.
  virtual void run_on_ui_after(std::chrono::milliseconds delay, std::function<void()> task) = 0;

  /// Ends the event loop; the process exits with `code`. User-interface thread only.
  virtual void exit(int code) = 0;
};

}  // namespace lumeira::web
