#pragma once
// The pause rules as plain decisions: whether the sky is off, which screen the active window
// covers, and what each sky window must be told. No toolkit and no operating system: the
// platform gathers the facts, the application acts on the outcome.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pause/pause.hpp"

namespace lumeira::pause {

/// A rectangle in desktop coordinates (physical pixels), right and bottom exclusive.
struct Rect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  bool operator==(const Rect&) const = default;
};

/// A screen with the part of it that panels and docks leave free.
struct MonitorFacts {
  Rect rect;
  Rect work;
  bool operator==(const MonitorFacts&) const = default;
};

/// What a window's type says about covering: the desktop (ours or a file manager's) and the
/// panels and docks never cover a screen.
enum class WindowKind { normal, desktop, dock };

/// The active window as the platform sees it now. `exists` is false when there is none, or it
/// vanished while it was being measured.
struct ForegroundFacts {
  bool exists = false;
  WindowKind kind = WindowKind::normal;
  bool visible = false;    // mapped and viewable
  bool minimised = false;  // iconified (_NET_WM_STATE_HIDDEN on X11)
  bool fullscreen = false;
  bool maximised = false;  // both ways
  Rect rect;               // with its frame
  bool operator==(const ForegroundFacts&) const = default;
};

/// The screen the active window covers, if any: the monitor it overlaps most (none when it
/// overlaps none), covered when the window is fullscreen, maximised, or contains the
/// monitor's whole work area.
std::optional<Rect> covered_monitor(const ForegroundFacts& window,
                                    const std::vector<MonitorFacts>& monitors);

/// Whether the sky is switched off, or paused for the battery. `on_battery` is read only when
/// it matters; none (a failed read) counts as not on battery.
bool sky_off(bool shows_wallpaper, bool pause_on_battery,
             const std::function<std::optional<bool>()>& on_battery);

/// The words of the log: "hidden" when off, "paused" when asleep or covered, else "drawing".
std::string_view state_word(bool off, bool paused);

/// A sky window as the evaluation sees it.
struct Sky {
  std::string label;
  Rect rect;
};

/// What an evaluation does to the windows it changes.
struct Actions {
  /// Sends lumeira://pause or lumeira://resume to one window.
  std::function<void(const std::string& label, bool paused)> tell;
  /// Hides the window (off) or shows it without activating it, on the user-interface thread.
  std::function<void(const std::string& label, bool shown)> set_shown;
  /// After a window was newly hidden, so the desktop's own picture shows.
  std::function<void()> restore_desktop_picture;
  std::function<void(std::string_view)> log;
};

inline constexpr std::string_view PAUSE_EVENT = "lumeira://pause";
inline constexpr std::string_view RESUME_EVENT = "lumeira://resume";

/// One evaluation over `skies` with the told map held locked across the loop: each window
/// whose (paused, off) differs from what it was told is told, hidden or shown, and logged.
void evaluate(Pause& pause, const std::vector<Sky>& skies, bool off,
              const std::optional<Rect>& covered, const Actions& actions);

/// The events the desktop and the system raise (names as the log shows them).
enum class ShellEvent {
  explorer_restarted,  // the desktop's shell came back (a new window manager)
  screens_changed,
  pause,  // sleep, lock, screen saver, display off
  resume,
  foreground,
  power,
};
std::string_view event_name(ShellEvent event);

}  // namespace lumeira::pause
