#pragma once
// What the pause rules ask of the platform: the facts of the desktop and the power supply,
// and the sky windows to show or hide.

#include <optional>
#include <string>
#include <vector>

#include "pause/rules.hpp"

namespace lumeira::pause {

class DesktopFacts {
 public:
  virtual ~DesktopFacts() = default;
  /// The active window now; callable from any thread.
  virtual ForegroundFacts foreground() = 0;
  /// The screens with their work areas now; callable from any thread.
  virtual std::vector<MonitorFacts> monitors() = 0;
  /// Whether the computer runs on battery; none when that cannot be read. Any thread, and
  /// never blocks.
  virtual std::optional<bool> on_battery() = 0;
  /// The sky windows of the last placement, in screen order; any thread.
  virtual std::vector<Sky> skies() = 0;
  /// On the user-interface thread: hides a sky window on purpose, or shows it again without
  /// activating it.
  virtual void set_sky_shown(const std::string& label, bool shown) = 0;
  /// On the user-interface thread: a sky paused or drawing again. Its page is told by the
  /// application; a platform that renders the sky elsewhere too stops doing so.
  virtual void set_sky_paused(const std::string& /*label*/, bool /*paused*/) {}
};

}  // namespace lumeira::pause
