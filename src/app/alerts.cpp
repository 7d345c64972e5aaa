// The prayer alerts as the application runs them: the adhan with its sound and its
// announcements, the prayer clock, the notification schedule, and the commands the pages
// use for them.

#include <string>

#include "adhan/own_file.hpp"
#include "adhan/schedule.hpp"
#include "app/app.hpp"
#include "log/crash.hpp"
#include "log/log.hpp"

namespace lumeira::app {
namespace {

std::optional<std::filesystem::path> own_sound_folder(const App& app) {
  if (!app.data_folder) return std::nullopt;
  return *app.data_folder / adhan::OWN_SOUND_FOLDER;
}

std::string outcome(const std::optional<std::string>& error) { return error ? *error : "ok"; }

}  // namespace

void start_adhan(App& app) {
  if (app.sound == nullptr) return;
  auto& state = *app.state;
  state.adhan = std::make_unique<adhan::Adhan>(*app.sound, [](std::string_view text) { log::line(text); });
  state.adhan->set_on_change([&app](bool playing) {
    app.shell.emit(ADHAN_EVENT, playing ? "true" : "false");
    refresh_menu(app);
    if (!playing && app.notifier) app.notifier->adhan_stopped();
  });
  resolve_adhan_source(app);
}

void resolve_adhan_source(App& app) {
  if (!app.state || !app.state->adhan) return;
  app.state->adhan->set_source(adhan::sound_source(
      app.store->get().adhan, app.state->packaged_recording, own_sound_folder(app)));
}

void start_prayer_clock(App& app) {
  app.state->prayer_clock = std::make_unique<adhan::PrayerClock>(adhan::PrayerClock::Seams{
      [&app] { return app.now_ms(); },
      [&app] { return app.state->alerts.prayers(); },
      [&app](const adhan::Prayer& prayer) {
        // The sky's marks change at each prayer: a desktop picture shows that at once.
        if (app.hooks.sky_event) app.shell.run_on_ui([&app] { app.hooks.sky_event(); });
        const auto settings = app.store->get();
        if (!settings.showPrayerTimes || adhan::muted(settings, app.now_ms())) return;
        log::line(prayer.prayer + " begins");
        log::line("adhan play: " + outcome(play_adhan(app)));
      }});
  try {
    app.state->prayer_clock->start();
  } catch (const std::system_error&) {
    crash::fail("the prayer clock thread starts");
  }
}

std::optional<std::string> play_adhan(App& app) {
  if (!app.state || !app.state->adhan) return std::nullopt;
  return app.state->adhan->play();
}

void stop_adhan(App& app) {
  if (app.state && app.state->adhan) app.state->adhan->stop();
}

bool adhan_playing(const App& app) {
  return app.state && app.state->adhan && app.state->adhan->playing();
}

void reschedule_notifications(App& app) {
  if (app.notifier == nullptr || !app.state) return;
  adhan::reschedule(*app.notifier, app.store->get(), app.state->alerts, app.now_ms(),
                    [](std::string_view text) { log::line(text); });
}

void register_alert_commands(App& app) {
  CommandTable& t = app.commands;
  t.add("adhan_play", Mode::ui, [&app](const Call&) {
    const auto error = play_adhan(app);
    const bool has_source = app.state->adhan && app.state->adhan->source();
    log::line("adhan play: " + outcome(error) + ", file " + (has_source ? "set" : "none"));
    return Json(!error && adhan_playing(app));
  });
  t.add("adhan_stop", Mode::ui, [&app](const Call&) {
    stop_adhan(app);
    return Json(nullptr);
  });
  t.add("adhan_playing", Mode::ui, [&app](const Call&) { return Json(adhan_playing(app)); });
  t.add("adhan_save_file", Mode::ui, [&app](const Call& c) {
    if (!c.body) throw CommandError{"no file"};
    const auto folder = own_sound_folder(app);
    if (!folder) throw CommandError{"there is no data folder to keep the sound in"};
    const auto header = c.body->headers.find("x-file-name");
    const auto saved = adhan::save_own_sound(
        *folder, c.body->bytes,
        header == c.body->headers.end() ? std::nullopt : std::optional<std::string>(header->second));
    if (const auto* error = std::get_if<std::string>(&saved)) throw CommandError{*error};
    const auto& name = std::get<adhan::SavedSound>(saved).name;
    return settings::to_json(apply_settings(
        app, Json{{"adhan", "file"},
                  {"adhanFileName",
                   std::string(log::first_characters(name, adhan::MAX_SOUND_NAME_CHARACTERS))}}));
  });
  t.add("notifications_allowed", Mode::ui, [&app](const Call&) {
    if (app.notifier == nullptr) return Json(nullptr);
    const auto allowed = app.notifier->allowed();
    return allowed ? Json(*allowed) : Json(nullptr);
  });
}

}  // namespace lumeira::app
