// Lumeira's process entry: the crash handler, the one-instance rule, the shell with its
// command table, the start-up steps, then the event loop until Quit.

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "app/app.hpp"
#include "log/crash.hpp"
#include "log/log.hpp"
#include "platform/linux/display_watch.hpp"
#include "platform/linux/gtk_shell.hpp"
#include "platform/linux/single_instance.hpp"
#include "platform/linux/wallpaper_service.hpp"
#include "system/data_folder.hpp"

namespace {

using namespace lumeira;

// Threads the async commands run on.
constexpr std::size_t ASYNC_WORKERS = 2;

}  // namespace

int main(int argc, char** argv) {
  const auto folder = system::data_folder();
  log::set_folder(folder);
  crash::install();
  const std::vector<std::string> args(argv + 1, argv + argc);

  const auto handed = app::activation_arguments(args);
  auto claim = platform::SingleInstance::claim(
      {folder, platform::socket_folders(system::APP_ID)}, handed);
  using Outcome = platform::SingleInstance::Outcome;
  if (claim.outcome == Outcome::handed_over || claim.outcome == Outcome::unanswered) {
    const auto others = std::count_if(args.begin(), args.end(), [](const std::string& a) {
      return app::activation_arguments({a}).empty();
    });
    if (others > 0) {
      log::line("second launch: " + std::to_string(others) +
                (others == 1 ? " argument" : " arguments") +
                " not handed over; only lumeira:stop and lumeira:open reach the running instance");
    }
  }
  if (claim.outcome == Outcome::handed_over) return 0;
  if (claim.outcome == Outcome::unanswered) {
    // Another instance runs but is stuck: open nothing beside it.
    log::line("second launch not handed over: " + claim.error);
    return 1;
  }
  for (const auto& note : claim.notes) log::line("single instance: " + note);
  if (claim.outcome == Outcome::failed) {
    // Better two instances than none: go on alone and say why.
    log::line("single instance not kept: " + claim.error);
  }

  if (!gtk_init_check(&argc, &argv))
    crash::fail("Lumeira could not start: cannot open the display");
  platform::watch_display_loss();

  platform::GtkShell shell(folder);
  app::App app{shell, folder};
  app::WorkerPool pool(ASYNC_WORKERS);
  app::register_core_commands(app);
  app::register_page_reports(app);

  // The sky behind the desktop: one window per screen, placed again when the screens change
  // or a window leaves the desktop layer.
  std::unique_ptr<platform::WallpaperService> wallpaper;
  app.hooks.place_wallpapers = [&] {
    wallpaper = std::make_unique<platform::WallpaperService>(
        gdk_display_get_default(),
        platform::WallpaperServiceSeams{
            platform::shell_sky_windows(shell),
            [&shell](std::function<void()> task) { shell.run_on_ui(std::move(task)); },
            [](std::string_view text) { log::line(text); }, wallpaper::SKY_WATCH_PERIOD,
            [&app] { app.pause.forget_all(); },
            [&app] {
              if (app.hooks.evaluate_pause) app.hooks.evaluate_pause();
            }});
    wallpaper->place_first();
  };
  app.hooks.start_sky_watch = [&] {
    try {
      wallpaper->start_sky_watch();
    } catch (const std::system_error&) {
      crash::fail("the sky watch thread starts");
    }
  };
  app.hooks.restore_desktop_picture = [&] {
    if (wallpaper) wallpaper->restore_desktop_picture();
  };

  shell.set_exit_request([&app](std::optional<int> code) {
    return app::may_exit(code, app.state && app.state->quitting.load());
  });
  shell.set_dispatch([&](app::Call call, std::function<void(app::Answer)> reply) {
    app::dispatch(app.commands, pool, std::move(call), std::move(reply),
                  [&shell](std::function<void()> task) { shell.run_on_ui(std::move(task)); });
  });
  // The session ends us with SIGTERM (and a terminal with SIGINT): leave as Quit does.
  for (const int signal : {SIGTERM, SIGINT}) {
    g_unix_signal_add(
        signal,
        [](gpointer data) -> gboolean {
          app::quit(*static_cast<app::App*>(data));
          return G_SOURCE_CONTINUE;
        },
        &app);
  }

  shell.run_on_ui([&] {
    app::run_startup(app, args);
    if (claim.instance) {
      claim.instance->listen([&](std::vector<std::string> later) {
        shell.run_on_ui([&app, later = std::move(later)] { app::second_launch(app, later); });
      });
    }
  });
  const int code = shell.run();
  // Leave no socket behind, in /tmp least of all.
  claim.instance.reset();
  // Worker threads may still wait on the user-interface thread that has just stopped: the
  // process ends here rather than waiting for them.
  std::fflush(nullptr);
  std::_Exit(code);
}
