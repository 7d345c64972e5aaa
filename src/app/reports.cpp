// What the wallpaper pages report to this side. Every sky page says when it listens for
// pause and resume; the primary one sends the tray's tooltip and words and today's prayers,
// which the tray, the notification schedule and the prayer clock act on.

#include <string>
#include <vector>

#include "app/app.hpp"

namespace lumeira::app {
namespace {

tray::Labels labels_from(const Call& c, const Json& labels) {
  auto text = [&](std::string_view key) {
    const std::string path = "labels." + std::string(key);
    return string_at(c, member_at(c, labels, key, path), path);
  };
  tray::Labels out;
  out.open = text("open");
  out.mute = text("mute");
  out.settings = text("settings");
  out.feedback = text("feedback");
  out.quit = text("quit");
  out.stop_adhan = text("stopAdhan");
  return out;
}

std::vector<adhan::Prayer> prayers_from(const Call& c, const Json& list) {
  std::vector<adhan::Prayer> out;
  out.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string at = "prayers[" + std::to_string(i) + "]";
    const Json& entry = object_at(c, list[i], at);
    auto text = [&](std::string_view key) {
      const std::string path = at + "." + std::string(key);
      return string_at(c, member_at(c, entry, key, path), path);
    };
    adhan::Prayer prayer;
    prayer.prayer = text("prayer");
    prayer.title = text("title");
    prayer.at_ms = integer_at(c, member_at(c, entry, "atMs", at + ".atMs"), at + ".atMs");
    prayer.body = text("body");
    out.push_back(std::move(prayer));
  }
  return out;
}

}  // namespace

void refresh_menu(App& app) {
  const auto icon = app.tray.icon();
  if (!icon || !app.store) return;
  const std::int64_t now = app.now_ms();
  const bool playing = adhan_playing(app);
  auto items =
      tray::build_menu(app.tray.labels(), tray::menu_state(app.store->get(), now, playing));
  app.shell.run_on_ui([icon, items = std::move(items)] { icon->set_menu(items); });
}

void register_page_reports(App& app) {
  CommandTable& t = app.commands;
  // The caller was checked by the bridge: only windows of our own reach a command.
  t.add("sky_ready", Mode::ui, [&app](const Call& c) {
    app.pause.forget(c.label);
    if (app.hooks.evaluate_pause) app.hooks.evaluate_pause();
    sky_drawn(app);
    return Json(nullptr);
  });
  t.add("set_tooltip", Mode::ui, [&app](const Call& c) {
    const std::string text = arg_string(c, "text");
    if (const auto icon = app.tray.icon()) icon->set_tooltip(text);
    return Json(nullptr);
  });
  t.add("set_labels", Mode::ui, [&app](const Call& c) {
    app.tray.set_labels(labels_from(c, arg_object(c, "labels")));
    refresh_menu(app);
    return Json(nullptr);
  });
  // Every argument is read before anything is replaced, so a malformed list keeps the one
  // held.
  t.add("set_prayers", Mode::ui, [&app](const Call& c) {
    auto prayers = prayers_from(c, arg_array(c, "prayers"));
    auto stop_label = arg_string(c, "stopLabel");
    const std::int64_t mute_end = arg_integer(c, "muteEndMs");
    app.state->alerts.replace(std::move(prayers), std::move(stop_label), mute_end);
    reschedule_notifications(app);
    // A prayer of the new list may begin sooner than the clock was to wake.
    if (app.state->prayer_clock) app.state->prayer_clock->wake();
    return Json(nullptr);
  });
}

}  // namespace lumeira::app
