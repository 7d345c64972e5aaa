/*
 * Reads what the pause rules need from Windows: the foreground window's class, visibility, size
 * state and rectangle, each monitor's full and work rectangles, and the power line. The free
 * functions keep no state. WindowsDesktopFacts forwards to them and also reports and toggles the
 * wallpaper layer's sky windows, reaching the layer through a pointer that set_layer may change or
 * clear under the same mutex the readers take.
 */
#include "platform/windows/desktop_facts.hpp"

#include <string>

#include "pause/shell_signals.hpp"

namespace lumeira::platform::windows {

namespace {

// Edges are copied as edges (left, top, right, bottom), not turned into a width and height.
pause::Rect rect_of(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

}  // namespace

pause::ForegroundFacts window_facts(HWND window) {
  pause::ForegroundFacts facts;
  if (window == nullptr) return facts;
  // The class names looked for are short; 64 characters tell them from any other.
  wchar_t name[65];
  // Longer class names are cut to 64 characters; a failure answers 0, which the check below treats
  // as no window.
  const int length = GetClassNameW(window, name, 65);
  RECT rect;
  // A window that vanished while it was being measured is none.
  if (length <= 0 || !GetWindowRect(window, &rect)) return facts;
  facts.exists = true;
  facts.kind = pause::kind_for_class(std::wstring_view(name, length));
  facts.visible = IsWindowVisible(window) != FALSE;
  facts.minimised = IsIconic(window) != FALSE;
  facts.maximised = IsZoomed(window) != FALSE;
  facts.rect = rect_of(rect);
  return facts;
}

pause::ForegroundFacts foreground_facts() { return window_facts(GetForegroundWindow()); }

std::vector<pause::MonitorFacts> monitor_facts() {
  std::vector<pause::MonitorFacts> found;
  // The callback appends through the LPARAM that points at `found`; a monitor whose info cannot be
  // read is skipped, and returning TRUE keeps the enumeration going.
  EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR monitor, HDC, LPRECT, LPARAM data) -> BOOL {
        MONITORINFO info{};
        info.cbSize = sizeof info;
        if (GetMonitorInfoW(monitor, &info)) {
          reinterpret_cast<std::vector<pause::MonitorFacts>*>(data)->push_back(
              {rect_of(info.rcMonitor), rect_of(info.rcWork)});
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

std::optional<bool> power_on_battery() {
  SYSTEM_POWER_STATUS status{};
  if (!GetSystemPowerStatus(&status)) return std::nullopt;
  return pause::battery_from_ac_line(status.ACLineStatus);
}

std::vector<pause::Sky> WindowsDesktopFacts::skies() {
  std::vector<pause::Sky> out;
  std::lock_guard guard(lock_);
  if (layer_ != nullptr) {
    // Copied under the lock, so the caller's list stays valid after set_layer clears the layer.
    for (const auto& sky : layer_->screens().skies()) {
      out.push_back({sky.label, {sky.x, sky.y, sky.right, sky.bottom}});
    }
  }
  return out;
}

void WindowsDesktopFacts::set_sky_shown(const std::string& label, bool shown) {
  std::lock_guard guard(lock_);
  // Once the layer has been cleared, a toggle does nothing.
  if (layer_ != nullptr) layer_->set_shown(label, shown);
}

void WindowsDesktopFacts::set_layer(wallpaper::WallpaperLayer* layer) {
  std::lock_guard guard(lock_);
  layer_ = layer;
}

}  // namespace lumeira::platform::windows
