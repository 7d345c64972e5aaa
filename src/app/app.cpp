#include "app/app.hpp"

#include <algorithm>
#include <cstdlib>

#include "log/crash.hpp"
#include "log/log.hpp"
#include "system/links.hpp"
#include "web/pages.hpp"

namespace lumeira::app {
namespace {

void call(const std::function<void()>& hook) {
  if (hook) hook();
}

std::string env_or_empty(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

settings::Settings apply_settings(App& app, const Json& patch) {
  const auto [before, after] = app.store->update(patch);
  if (before == after) return after;

  if (before.adhan != after.adhan || before.adhanFileName != after.adhanFileName) {
    stop_adhan(app);
    resolve_adhan_source(app);
  }
  if (before.showPrayerTimes != after.showPrayerTimes ||
      before.notificationsOn != after.notificationsOn || before.muteUntilMs != after.muteUntilMs ||
      before.adhan != after.adhan) {
    const bool muted = after.muteUntilMs && app.now_ms() < *after.muteUntilMs;
    if (!after.showPrayerTimes || muted) stop_adhan(app);
    reschedule_notifications(app);
  }
  if (before.pauseOnBattery != after.pauseOnBattery ||
      before.showsWallpaper != after.showsWallpaper) {
    call(app.hooks.evaluate_pause);
  }
  refresh_menu(app);
  app.shell.emit(SETTINGS_EVENT, settings::to_compact(after));
  return after;
}

void register_core_commands(App& app) {
  CommandTable& t = app.commands;
  t.add("app_config", Mode::ui, [&app](const Call&) {
    return system::app_config(app.state->facts, app.store->get().language, app.system_language());
  });
  t.add("settings_get", Mode::ui,
        [&app](const Call&) { return settings::to_json(app.store->get()); });
  t.add("settings_set", Mode::ui,
        [&app](const Call& c) { return settings::to_json(apply_settings(app, arg_value(c, "patch"))); });
  t.add("log_line", Mode::ui, [](const Call& c) {
    const std::string text = arg_string(c, "text");
    log::line(log::first_characters(text, log::MAX_PAGE_TEXT));
    return Json(nullptr);
  });
  t.add("take_crash", Mode::ui, [&app](const Call&) {
    const auto crash = crash::take_crash(app.data_folder);
    if (!crash) return Json(nullptr);
    Json j = Json::object();
    j["message"] = crash->message;
    j["location"] = crash->location;
    j["app_version"] = crash->app_version;
    return j;
  });
  t.add("open_windows_settings", Mode::ui, [&app](const Call& c) {
    const std::string page = arg_string(c, "page");
    const std::string desktop =
        app.current_desktop ? app.current_desktop() : env_or_empty("XDG_CURRENT_DESKTOP");
    if (const auto link = system::settings_link(page, desktop)) app.launch(*link);
    return Json(nullptr);
  });
  // A window is made on a later turn of the event loop, not inside the page's request, and
  // the page hears once it stands.
  t.add_later("open_window", [&app](const Call& c, Reply reply) {
    // Settings may be asked for at one of its pages; any other value opens it as it is.
    std::string page;
    if (const auto at = c.args.find("page"); at != c.args.end() && at->is_string())
      page = at->get<std::string>();
    app.shell.run_on_ui([&app, kind = arg_string(c, "kind"), page = std::move(page),
                         reply = std::move(reply)] {
      open_window(app, kind, page);
      reply(Answer::of(nullptr));
    });
  });
  t.add_later("finish_welcome", [&app](const Call&, Reply reply) {
    app.shell.run_on_ui([&app, reply = std::move(reply)] {
      finish_welcome(app);
      reply(Answer::of(nullptr));
    });
  });
  // Answers null first; Quit runs once the answer is on its way.
  t.add("quit_app", Mode::ui, [&app](const Call&) {
    app.shell.run_on_ui([&app] { quit(app); });
    return Json(nullptr);
  });
}

void run_startup(App& app, const std::vector<std::string>& args) {
  log::line("Lumeira " + std::string(APP_VERSION) + " starting");
  app.store = settings::Store::load(app.data_folder,
                                    [](const std::string& text) { log::line_or_stderr(text); });
  app.state = std::make_unique<AppState>();
  if (app.resource_folder) {
    const auto packaged = *app.resource_folder / PACKAGED_RECORDING;
    std::error_code ignored;
    if (std::filesystem::is_regular_file(packaged, ignored)) app.state->packaged_recording = packaged;
  }
  app.state->facts = system::gather_facts();
  log::line(std::string("this copy: ") + (app.state->facts.packaged ? "packaged" : "direct") +
            (app.state->packaged_recording ? ", with" : ", without") + " the adhan recording");
  start_adhan(app);
  call(app.hooks.create_tray);
  call(app.hooks.start_shell_watch);
  start_prayer_clock(app);
  call(app.hooks.place_wallpapers);
  call(app.hooks.start_sky_watch);
  call(app.hooks.start_pause_tick);
  if (!app.store->get().onboarded) open_window(app, "welcome");
  handle_activation(app, args);
}

std::optional<PageWindow> page_window(std::string_view kind) {
  // The smallest width is the window's width or 560, whichever is less; the smallest
  // height is always 480.
  auto window = [](std::string label, std::string page, std::string title, int w, int h,
                   bool resizable) {
    return PageWindow{
        std::move(label), std::move(page), std::move(title), w, h, std::min(w, 560), 480,
        resizable};
  };
  if (kind == "settings")
    return window("settings", "desktop/settings.html", "Lumeira Settings", 860, 660, true);
  if (kind == "feedback")
    return window("feedback", "desktop/feedback.html", "Lumeira", 520, 600, false);
  if (kind == "report")
    return window("report", "desktop/feedback.html?report", "Lumeira", 520, 720, false);
  if (kind == "welcome")
    return window("welcome", "desktop/onboarding.html", "Lumeira", 720, 720, false);
  return std::nullopt;
}

bool is_settings_page(std::string_view page) {
  return page == "general" || page == "sky" || page == "prayer" || page == "about";
}

void open_window(App& app, std::string_view kind, std::string_view settings_page) {
  call(app.hooks.hide_flyout);
  const std::string label(kind);
  const bool at_page = kind == "settings" && is_settings_page(settings_page);
  if (app.shell.present_window(label)) {
    // An open Settings window turns to the page asked for.
    if (at_page)
      app.shell.emit(SETTINGS_PAGE_EVENT, "\"" + std::string(settings_page) + "\"", label);
    return;
  }
  auto wanted_window = page_window(kind);
  if (!wanted_window) return;
  // A window for a page this copy does not carry would only show an error page.
  if (!web::is_served(wanted_window->page)) {
    log::line(wanted_window->label + " window not made: no page");
    return;
  }
  if (at_page) wanted_window->page += "?page=" + std::string(settings_page);
  if (const auto error = app.shell.create_window(*wanted_window)) {
    log::line(wanted_window->label + " window not made: " + *error);
  }
}

void finish_welcome(App& app) {
  app.shell.destroy_window("welcome");
  call(app.hooks.show_flyout);
}

std::string normalise_argument(std::string_view argument) {
  while (!argument.empty() && argument.back() == '/') argument.remove_suffix(1);
  std::string out(argument);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool has_argument(const std::vector<std::string>& args, std::string_view wanted) {
  return std::any_of(args.begin(), args.end(),
                     [&](const std::string& a) { return normalise_argument(a) == wanted; });
}

std::vector<std::string> activation_arguments(const std::vector<std::string>& args) {
  std::vector<std::string> kept;
  for (const std::string_view wanted : {"lumeira:stop", "lumeira:open"}) {
    if (has_argument(args, wanted)) kept.emplace_back(wanted);
  }
  return kept;
}

void handle_activation(App& app, const std::vector<std::string>& args) {
  if (has_argument(args, "lumeira:stop")) {
    stop_adhan(app);
    log::line(STOPPED_FROM_NOTIFICATION);
    return;
  }
  if (has_argument(args, "lumeira:open")) call(app.hooks.show_flyout);
}

void second_launch(App& app, const std::vector<std::string>& args) {
  if (has_argument(args, "lumeira:stop")) return handle_activation(app, args);
  call(app.hooks.show_flyout);
}

bool may_exit(std::optional<int> code, bool quitting) { return code.has_value() || quitting; }

void quit(App& app) {
  if (app.state) app.state->quitting.store(true);
  stop_adhan(app);
  for (const auto& label : app.shell.window_labels()) app.shell.destroy_window(label);
  call(app.hooks.restore_desktop_picture);
  app.shell.exit(0);
}

}  // namespace lumeira::app
