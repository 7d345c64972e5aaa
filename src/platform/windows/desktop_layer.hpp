#pragma once
// The wallpaper layer's desktop on Windows: the shell's layer behind the desktop icons
// (Progman and its WorkerW), the monitors, and the sky windows by label. Every call but
// ask_for_layer is made on the user-interface thread, the one whose message loop serves the
// sky windows.
//
// A sky window is made here as a plain top-level window of our own class, hidden and never
// activated; attaching it makes it a child of the layer's window. The webview host fills it:
// `SkyHost::fill` is called with the new window and its design (page, title, start script,
// background), `SkyHost::resized` whenever its client area changes size, and
// `SkyHost::released` just before it goes. `sky_window` and `sky_design` answer the same for
// a label at any time, from any thread.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "wallpaper/desktop.hpp"

namespace lumeira::platform::windows {

inline constexpr wchar_t SKY_CLASS[] = L"LumeiraSky";
inline constexpr char SKY_PAGE[] = "desktop/wallpaper.html";
inline constexpr char SKY_TITLE[] = "Lumeira sky";
// The night colour the page also shows before its first picture: #101626.
inline constexpr COLORREF SKY_BACKGROUND = RGB(16, 22, 38);

/// The message that makes Progman put the window behind the icons up (undocumented), with
/// the parameters and the time-out the shell answers to.
inline constexpr UINT SPAWN_WORKER_MESSAGE = 0x052C;
inline constexpr WPARAM SPAWN_WORKER_WPARAM = 0x0D;
inline constexpr LPARAM SPAWN_WORKER_LPARAM = 1;
inline constexpr UINT SPAWN_WORKER_TIMEOUT_MS = 1000;

/// A sky window's style once attached: no frame, caption or pop-up bits, a child that clips
/// its siblings and children; everything else (visibility among it) kept.
constexpr DWORD child_style(DWORD style) {
  constexpr DWORD dropped = WS_POPUP | WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION |
                            WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
  return (style & ~dropped) | WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
}

/// A sky window's extended style once attached: never activated and out of the task
/// switcher; in layered mode also layered and passing the pointer through.
constexpr DWORD child_ex_style(DWORD ex_style, bool layered) {
  constexpr DWORD dropped = WS_EX_NOACTIVATE | WS_EX_LAYOUTRTL | WS_EX_APPWINDOW |
                            WS_EX_WINDOWEDGE | WS_EX_TOOLWINDOW | WS_EX_ACCEPTFILES;
  const DWORD added = layered
                          ? WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT
                          : WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW;
  return (ex_style & ~dropped) | added;
}

/// What a sky window shows, kept for the webview host.
struct SkyWindowDesign {
  std::string label;
  std::string page = SKY_PAGE;
  std::string title = SKY_TITLE;
  /// Run in the page's main frame before the page's own scripts.
  std::string start_script;
  COLORREF background = SKY_BACKGROUND;
};

/// The webview host's part of a sky window; every member is optional and called on the
/// user-interface thread.
struct SkyHost {
  /// Puts the webview into the new window; answers an error text, and the window is then
  /// destroyed and not made.
  std::function<std::optional<std::string>(HWND window, const SkyWindowDesign& design)> fill;
  /// The window's client area is now `width` × `height` physical pixels.
  std::function<void(HWND window, int width, int height)> resized;
  /// The window is being destroyed (by us, or with its parent when the shell goes).
  std::function<void(HWND window)> released;
};

/// The sky window labelled so, or null; any thread.
HWND sky_window(const std::string& label);
/// What the sky window labelled so shows; none when there is no such window. Any thread.
std::optional<SkyWindowDesign> sky_design(const std::string& label);

/// Makes Windows paint the user's own desktop picture again: the current picture's path is
/// read and set once more. Failures are ignored. User-interface thread.
void restore_desktop_picture();

/// The layer found by the last search, in the form the attach step needs.
struct ShellLayer {
  std::string kind;             // wallpaper::LAYER_CLASSIC or LAYER_RAISED
  HWND parent = nullptr;        // the window the sky windows become children of
  HWND insert_after = nullptr;  // raised: the icon view they sit just below
  bool mirrored = false;        // the parent lays its children out right to left
};

/// Asks Progman, when it does not hold its own worker window already, to put up the window
/// behind the icons, and waits at most SPAWN_WORKER_TIMEOUT_MS for its answer. Any thread.
void ask_shell_for_layer();

/// Searches the shell's desktop layer: Progman's own icon view and WorkerW (raised), after
/// asking Progman for its worker window if need be (`ask`), or else the WorkerW after the
/// top-level window holding the icon view (classic). None when there is no Progman or no
/// layer.
std::optional<ShellLayer> find_shell_layer(bool ask = true);

class WindowsDesktop final : public wallpaper::Desktop {
 public:
  explicit WindowsDesktop(SkyHost host = {});
  /// Destroys the sky windows still made (user-interface thread).
  ~WindowsDesktop() override;
  WindowsDesktop(const WindowsDesktop&) = delete;
  WindowsDesktop& operator=(const WindowsDesktop&) = delete;

  /// Asks Progman for the worker window on the placement's thread; find_layer then only
  /// looks.
  void ask_for_layer() override { ask_shell_for_layer(); }
  std::optional<wallpaper::LayerInfo> find_layer() override;
  std::vector<wallpaper::ScreenInfo> screens() override;
  std::optional<wallpaper::Point> primary_position() override;
  std::optional<std::string> create(const std::string& label,
                                    const std::string& start_script) override;
  std::optional<std::string> attach(const std::string& label, std::size_t index,
                                    const wallpaper::ScreenInfo& screen,
                                    const wallpaper::LayerInfo& layer) override;
  void destroy(const std::string& label) override;
  void hide(const std::string& label) override;
  void show(const std::string& label) override;
  wallpaper::SkyState state(const std::string& label) override;

  /// The sky window with this label, or null.
  HWND window(const std::string& label) const;

 private:
  struct Sky;
  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void forget(const std::string& label);

  SkyHost host_;
  std::map<std::string, std::unique_ptr<Sky>> skies_;
  /// The layer of the last search, with the layered choice of that placement.
  std::optional<ShellLayer> layer_;
  bool layered_ = false;
};

/// The monitors in the system's order, in physical pixels (the process must be aware of
/// each monitor's scale for the system to answer in physical pixels).
std::vector<wallpaper::ScreenInfo> read_screens();
/// The primary monitor's top-left corner, or none.
std::optional<wallpaper::Point> read_primary_position();

}  // namespace lumeira::platform::windows
