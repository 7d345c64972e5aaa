#pragma once
// The wallpaper layer as the application runs it on Linux: the sky windows' desktop, the
// placement and sky-watch logic, and GDK's monitor signals asking for a placement 0.8 s after
// the last change. One per process, made on the user-interface thread at start-up.

#include <chrono>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/linux/monitors.hpp"
#include "platform/linux/sky_desktop.hpp"
#include "wallpaper/layer.hpp"

namespace lumeira::platform {

class GtkShell;

/// Sky windows made by the shell's shared window builder: hidden until placed, the place
/// record as the page's start script, the night colour behind the page, and the title kept.
SkyWindowMaker shell_sky_windows(GtkShell& shell);

struct WallpaperServiceSeams {
  /// Builds a sky window (the shell's shared page-window builder).
  SkyWindowMaker make_window;
  /// Queues a task for the user-interface thread; callable from any thread, and never runs
  /// the task on the calling one.
  std::function<void(std::function<void()>)> run_on_ui;
  /// Writes one line to the application log.
  std::function<void(std::string_view)> log;
  /// The sky watch's period (a minute; tests shorten it).
  std::chrono::milliseconds watch_period = wallpaper::SKY_WATCH_PERIOD;
  /// The pause rules around each placement (see wallpaper::LayerSeams).
  std::function<void()> forget_told;
  std::function<void()> evaluate_pause;
  /// GDK says the monitors changed (user-interface thread).
  std::function<void()> screens_changed;
  /// The way's facts and the desktop picture (its snapshot is the service's own).
  SkyDesktopSeams desktop;
};

class WallpaperService {
 public:
  WallpaperService(GdkDisplay* display, WallpaperServiceSeams seams);

  /// Start-up: the first placement (no delay), then the `sky-watch` thread, which throws
  /// std::system_error when it cannot be started.
  void place_first() { layer_.request_placement(std::chrono::nanoseconds::zero()); }
  void start_sky_watch() { layer_.start_sky_watch(); }

  /// Places everything again after `delay` (screens changed, the shell restarted).
  void request_placement(std::chrono::nanoseconds delay) { layer_.request_placement(delay); }

  /// On the user-interface thread: hides every sky window and puts the desktop's own picture
  /// back where the sky was that picture.
  void restore_desktop_picture() {
    layer_.restore_desktop_picture();
    desktop_.restore_picture();
  }

  /// On the user-interface thread: one sky window hidden on purpose or shown again.
  void set_shown(const std::string& label, bool shown) { layer_.set_shown(label, shown); }
  /// On the user-interface thread: whether the session now asks for the other way.
  bool layer_changed() { return desktop_.layer_changed(); }
  /// On the user-interface thread: a desktop picture renewed without waiting for its pace.
  void picture_event() { desktop_.picture().event(); }
  /// On the user-interface thread: one sky paused or drawing again.
  void set_paused(const std::string& label, bool paused) { desktop_.set_paused(label, paused); }

  /// The placed windows, for the pause rules.
  wallpaper::Screens& screens() { return layer_.screens(); }

  /// The sky window with this label, or null (user-interface thread).
  GtkWindow* window(const std::string& label) const { return desktop_.window(label); }

 private:
  SkyDesktop desktop_;
  wallpaper::WallpaperLayer layer_;
  MonitorWatch monitors_;
};

}  // namespace lumeira::platform
