#pragma once
// The pause rules' facts on Windows: the foreground window, the monitors with their work
// areas, the power line, and the sky windows of the wallpaper layer.

#include <windows.h>

#include <mutex>
#include <optional>
#include <vector>

#include "pause/desktop_facts.hpp"
#include "wallpaper/layer.hpp"

namespace lumeira::platform::windows {

/// The foreground window now: none when there is none; its class tells the desktop and the
/// taskbars from other windows; its rectangle in physical pixels. Any thread.
pause::ForegroundFacts foreground_facts();
/// The same facts for one window (null: none).
pause::ForegroundFacts window_facts(HWND window);
/// The monitors with their work areas, in physical pixels. Any thread.
std::vector<pause::MonitorFacts> monitor_facts();
/// Whether the computer runs on battery (the power status's AC line offline); none when the
/// status cannot be read or the line is unknown. Any thread; never blocks.
std::optional<bool> power_on_battery();

class WindowsDesktopFacts final : public pause::DesktopFacts {
 public:
  pause::ForegroundFacts foreground() override { return foreground_facts(); }
  std::vector<pause::MonitorFacts> monitors() override { return monitor_facts(); }
  std::optional<bool> on_battery() override { return power_on_battery(); }
  std::vector<pause::Sky> skies() override;
  void set_sky_shown(const std::string& label, bool shown) override;

  /// The wallpaper layer whose windows these are, once it is made; null when it goes.
  void set_layer(wallpaper::WallpaperLayer* layer);

 private:
  std::mutex lock_;
  wallpaper::WallpaperLayer* layer_ = nullptr;
};

}  // namespace lumeira::platform::windows
