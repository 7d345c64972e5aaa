// The pause rules as the application runs them, the events of the desktop and the system,
// and the pause tick.

#include <string>
#include <system_error>

#include "app/app.hpp"
#include "log/crash.hpp"
#include "log/log.hpp"
#include "wallpaper/layer.hpp"

namespace lumeira::app {

void evaluate_pause(App& app) {
  if (app.desktop == nullptr || !app.store) return;
  const auto skies = app.desktop->skies();
  if (skies.empty()) return;
  const auto settings = app.store->get();
  pause::DesktopFacts& desktop = *app.desktop;
  const bool off = pause::sky_off(settings.showsWallpaper, settings.pauseOnBattery,
                                  [&desktop] { return desktop.on_battery(); });
  const auto covered = pause::covered_monitor(desktop.foreground(), desktop.monitors());
  pause::Actions actions;
  actions.tell = [&app](const std::string& label, bool paused) {
    app.shell.emit(paused ? pause::PAUSE_EVENT : pause::RESUME_EVENT, "null", label);
    app.shell.run_on_ui([&app, label, paused] { app.desktop->set_sky_paused(label, paused); });
  };
  actions.set_shown = [&app](const std::string& label, bool shown) {
    app.shell.run_on_ui([&app, label, shown] { app.desktop->set_sky_shown(label, shown); });
  };
  actions.restore_desktop_picture = [&app] {
    app.shell.run_on_ui([&app] {
      if (app.hooks.restore_desktop_picture) app.hooks.restore_desktop_picture();
    });
  };
  actions.log = [](std::string_view text) { log::line(text); };
  pause::evaluate(app.pause, skies, off, covered, actions);
}

void on_shell_event(App& app, pause::ShellEvent event, std::string_view word) {
  using pause::ShellEvent;
  if (event == ShellEvent::foreground) {
    if (app.hooks.check_flyout_focus) app.hooks.check_flyout_focus();
    evaluate_pause(app);
    return;
  }
  log::line(std::string(word) + " says: " + std::string(pause::event_name(event)));
  switch (event) {
    case ShellEvent::explorer_restarted:
      if (app.hooks.request_placement) app.hooks.request_placement(wallpaper::SHELL_RESTARTED_DELAY);
      break;
    case ShellEvent::screens_changed:
      if (app.hooks.request_placement) app.hooks.request_placement(wallpaper::SCREENS_CHANGED_DELAY);
      break;
    case ShellEvent::pause:
      app.pause.asleep.store(true);
      evaluate_pause(app);
      break;
    case ShellEvent::resume:
      app.pause.asleep.store(false);
      evaluate_pause(app);
      reschedule_notifications(app);
      break;
    case ShellEvent::power:
      evaluate_pause(app);
      break;
    case ShellEvent::foreground:
      break;
  }
}

void pause_tick_step(App& app) {
  evaluate_pause(app);
  if (!app.store) return;
  const auto mute_end = app.store->get().muteUntilMs;
  if (mute_end && app.now_ms() >= *mute_end) {
    // Settings are applied where the pages' own changes are.
    app.shell.run_on_ui([&app] {
      const auto end = app.store->get().muteUntilMs;
      if (end && app.now_ms() >= *end) apply_settings(app, Json{{"muteUntilMs", nullptr}});
    });
  }
}

void start_pause_tick(App& app) {
  app.state->pause_tick =
      std::make_unique<pause::Tick>([&app] { pause_tick_step(app); }, app.pause_tick_period);
  try {
    app.state->pause_tick->start();
  } catch (const std::system_error&) {
    crash::fail("the pause tick thread starts");
  }
}

}  // namespace lumeira::app
