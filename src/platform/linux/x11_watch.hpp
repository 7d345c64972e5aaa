#pragma once
// The desktop's events and the active window's facts on X11, over XCB connections of our own.
//
// Not over GDK's Xlib connection: Xlib's error handler is one for the whole process and GDK
// owns it, while XCB answers each request with its own error. A window that vanishes while
// it is being measured is then just an error reply, and the facts say it does not exist.
//
// Two connections: one whose events are watched on the default main context (the
// user-interface thread), and one for the questions any thread may ask, one at a time.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pause/rules.hpp"

namespace lumeira::platform {

class X11Watch {
  struct Key {
    explicit Key() = default;
  };

 public:
  struct State;

  /// Opens two connections of its own to `display_name` (the one GDK uses; empty for
  /// $DISPLAY) and starts watching on the default main context, where `raise` is called.
  /// None, with `error` set, when the display cannot be opened. The display's power is read
  /// every `power_every` when the server has DPMS.
  static std::unique_ptr<X11Watch> open(
      const std::string& display_name, std::function<void(pause::ShellEvent)> raise,
      std::function<void(std::string_view)> log, std::string& error,
      std::chrono::milliseconds power_every = std::chrono::seconds(10));
  X11Watch(Key, std::unique_ptr<State> state);
  /// On the user-interface thread, with no other thread inside foreground() or monitors().
  ~X11Watch();
  X11Watch(const X11Watch&) = delete;
  X11Watch& operator=(const X11Watch&) = delete;

  /// Called on the user-interface thread whenever the window manager's list of windows
  /// changes (a program's window came or went).
  void on_clients_changed(std::function<void()> changed);

  /// The active window's facts now (any thread); none exists once the display has gone.
  pause::ForegroundFacts foreground();
  /// The monitors with their work areas now (any thread): RandR's active monitors, or the
  /// root window as one when the server has none; empty once the display has gone.
  std::vector<pause::MonitorFacts> monitors();

 private:
  std::unique_ptr<State> state_;
};

/// What a reading of the display's power means after the one before (none before the first):
/// pause when it went off (standby, suspend and off alike), resume when it came back on,
/// nothing when it stayed.
std::optional<pause::ShellEvent> power_change(std::optional<bool> was_on, bool on);

/// How long after one sign of a new window manager another sign is the same replacement.
inline constexpr std::chrono::seconds SAME_REPLACEMENT{3};

/// A replacement of the window manager shows twice, a moment apart: the new owner of the
/// WM_S<screen> selection announces itself, and later puts up its own check window. The two
/// count once; a sign more than SAME_REPLACEMENT after the last counted one is a new
/// replacement.
class ReplacementSigns {
 public:
  /// Whether a sign seen at `now` is a replacement not counted yet.
  bool is_new(std::chrono::steady_clock::time_point now);

 private:
  std::optional<std::chrono::steady_clock::time_point> counted_;
};

}  // namespace lumeira::platform
