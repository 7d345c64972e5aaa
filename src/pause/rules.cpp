/*
 * Turns platform facts into pause decisions without any toolkit call. covered_monitor picks the
 * screen the active window hides, and sky_off decides whether the sky is off. The caller passes
 * both into evaluate. For each sky, evaluate compares the new (paused, off) pair with the one last
 * told, holding the told-map lock, and calls only the actions that are set. state_word and
 * event_name only supply words for the log.
 */
#include "pause/rules.hpp"

#include <algorithm>

namespace lumeira::pause {
namespace {

// The area is computed in 64 bits so a large width times height cannot overflow int32. Because
// right and bottom are exclusive, rects that only touch give 0: a window spanning 0..100 and a
// monitor spanning 100..200 give w = 0.
std::int64_t overlap(const Rect& a, const Rect& b) {
  const std::int64_t w = std::int64_t{std::min(a.right, b.right)} - std::max(a.left, b.left);
  const std::int64_t h = std::int64_t{std::min(a.bottom, b.bottom)} - std::max(a.top, b.top);
  return w > 0 && h > 0 ? w * h : 0;
}

bool contains(const Rect& outer, const Rect& inner) {
  return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
         outer.bottom >= inner.bottom;
}

}  // namespace

std::optional<Rect> covered_monitor(const ForegroundFacts& window,
                                    const std::vector<MonitorFacts>& monitors) {
  if (!window.exists || !window.visible || window.minimised) return std::nullopt;
  // The desktop (clicking it makes it the active window) and the panels never cover.
  if (window.kind != WindowKind::normal) return std::nullopt;
  const MonitorFacts* on = nullptr;
  std::int64_t most = 0;
  for (const auto& monitor : monitors) {
    // Only a strictly larger area replaces the choice, so on a tie the earlier monitor wins. A
    // window that overlaps no monitor leaves on null.
    if (const auto area = overlap(window.rect, monitor.rect); area > most) {
      most = area;
      on = &monitor;
    }
  }
  if (on == nullptr) return std::nullopt;
  // Covering the work area is enough: a window that fills everything except a panel still covers
  // its monitor.
  if (window.fullscreen || window.maximised || contains(window.rect, on->work)) return on->rect;
  return std::nullopt;
}

bool sky_off(bool shows_wallpaper, bool pause_on_battery,
             const std::function<std::optional<bool>()>& on_battery) {
  if (!shows_wallpaper) return true;
  if (!pause_on_battery || !on_battery) return false;
  return on_battery().value_or(false);
}

std::string_view state_word(bool off, bool paused) {
  if (off) return "hidden";
  return paused ? "paused" : "drawing";
}

void evaluate(Pause& pause, const std::vector<Sky>& skies, bool off,
              const std::optional<Rect>& covered, const Actions& actions) {
  const bool asleep = pause.asleep.load();
  bool newly_hidden = false;
  pause.with_told([&](Pause::ToldMap& told) {
    for (const auto& sky : skies) {
      // A sky counts as covered only when its rect equals the covered monitor's rect exactly.
      const bool is_covered = covered && *covered == sky.rect;
      const Told now{off || asleep || is_covered, off};
      const auto entry = told.find(sky.label);
      if (entry != told.end() && entry->second == now) continue;
      const bool was_off = entry != told.end() && entry->second.off;
      // Stored before anything is sent: a failed send is corrected by the next evaluation.
      told[sky.label] = now;
      if (actions.tell) actions.tell(sky.label, now.paused);
      if (now.off != was_off) {
        if (actions.set_shown) actions.set_shown(sky.label, !now.off);
        newly_hidden = newly_hidden || now.off;
      }
      if (actions.log) actions.log(sky.label + ": " + std::string(state_word(now.off, now.paused)));
    }
  });
  if (newly_hidden && actions.restore_desktop_picture) actions.restore_desktop_picture();
}

std::string_view event_name(ShellEvent event) {
  switch (event) {
    case ShellEvent::explorer_restarted:
      return "ExplorerRestarted";
    case ShellEvent::screens_changed:
      return "ScreensChanged";
    case ShellEvent::pause:
      return "Pause";
    case ShellEvent::resume:
      return "Resume";
    case ShellEvent::foreground:
      return "Foreground";
    case ShellEvent::power:
      return "Power";
  }
  return "Unknown";
}

}  // namespace lumeira::pause
