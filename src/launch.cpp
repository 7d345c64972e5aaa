#include "launch.hpp"

#include <string>
#include <system_error>

#include "log/crash.hpp"
#include "log/log.hpp"

namespace lumeira {

void connect_session(app::App& app, platform::Session& session, app::WorkerPool& pool) {
  app::register_core_commands(app);
  app::register_page_reports(app);
  app::register_alert_commands(app);
  app::register_startup_commands(app);
  app.sound = &session.sound();
  app.locator = &session.locator();
  // A notification acted on asks what the launch arguments lumeira:open and lumeira:stop ask.
  app.notifier = &session.notifier([&app](std::string_view argument) {
    app::handle_activation(app, {std::string(argument)});
  });

  // The sky behind the desktop: one window per screen, placed again when the screens change
  // or a window leaves the desktop layer.
  app.hooks.place_wallpapers = [&app, &session] {
    session.place_wallpapers({[](std::string_view text) { log::line(text); },
                              [&app] { app.pause.forget_all(); },
                              [&app] {
                                if (app.hooks.evaluate_pause) app.hooks.evaluate_pause();
                              },
                              // The user's own new desktop picture stays: the sky goes off.
                              [&app] { app::apply_settings(app, Json{{"showsWallpaper", false}}); }});
  };
  app.hooks.sky_event = [&session] { session.sky_event(); };
  app.hooks.start_sky_watch = [&session] {
    try {
      session.start_sky_watch();
    } catch (const std::system_error&) {
      crash::fail("the sky watch thread starts");
    }
  };
  app.hooks.restore_desktop_picture = [&session] { session.restore_desktop_picture(); };
  app.hooks.request_placement = [&session](std::chrono::milliseconds delay) {
    session.request_placement(delay);
  };

  // Pausing: the desktop's facts, its events, and the tick that catches what raises none.
  app.desktop = &session.desktop_facts();
  app.hooks.evaluate_pause = [&app] { app::evaluate_pause(app); };
  app.hooks.start_shell_watch = [&app, &session] {
    const std::string word(session.shell_word());
    const auto error = session.start_shell_watch(
        [&app, word](pause::ShellEvent event) { app::on_shell_event(app, event, word); });
    if (error) log::line("shell watch not started: " + *error);
  };
  app.hooks.start_pause_tick = [&app] { app::start_pause_tick(app); };

  // The tray icon and the flyout.
  app::register_flyout_commands(app);
  app.hooks.create_tray = [&app, &session] {
    app.tray.set_icon(session.create_tray_icon(tray::IconHandlers{
        [&app](std::optional<tray::IconRect> rect) { app::on_icon_activate(app, rect); },
        [&app](const std::string& id) { app::on_menu_item(app, id); }}));
    if (const auto icon = app.tray.icon()) icon->set_tooltip("Lumeira");
    app::refresh_menu(app);
    // Loaded before the first click, so that it opens at once; after the sky, which comes first.
    app::preload_flyout_after_sky(app);
  };
  app.hooks.show_flyout = [&app] { app::show_flyout(app); };
  app.hooks.hide_flyout = [&app] { app::hide_flyout(app); };
  app.hooks.check_flyout_focus = [&app] { app::flyout_focus_check(app); };
  app.hooks.flyout_screens = [&session] { return session.flyout_screens(); };

  session.set_exit_request([&app](std::optional<int> code) {
    return app::may_exit(code, app.state && app.state->quitting.load());
  });
  session.set_dispatch([&app, &pool](web::Call call, std::function<void(web::Answer)> reply) {
    app::dispatch(app.commands, pool, std::move(call), std::move(reply),
                  [&app](std::function<void()> task) { app.shell.run_on_ui(std::move(task)); });
  });
  // The system asking us to end is Quit.
  session.on_end_request([&app] { app::quit(app); });
}

}  // namespace lumeira
