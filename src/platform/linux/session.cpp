// The platform as the entry point sees it, on Linux: GTK and WebKitGTK for the shell, the
// sky windows in the X11 desktop layer or Wayland's background layer, Unix signals for the
// end of the session, a Unix socket for later launches, GStreamer for the adhan, the
// freedesktop notifications on the session bus and GeoClue on the system bus.

#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <atomic>
#include <csignal>
#include <mutex>

#include "log/log.hpp"
#include "platform/linux/desktop_program.hpp"
#include "platform/linux/display_watch.hpp"
#include "platform/linux/geoclue.hpp"
#include "platform/linux/gtk_shell.hpp"
#include "platform/linux/notifier.hpp"
#include "platform/linux/picture_setters.hpp"
#include "platform/linux/single_instance.hpp"
#include "platform/linux/sound.hpp"
#include "platform/linux/system_watch.hpp"
#include "platform/linux/tray_icon.hpp"
#include "platform/linux/x11_watch.hpp"
#include "platform/linux/x_errors.hpp"
#include "platform/linux/wallpaper_service.hpp"
#include "platform/platform.hpp"
#include "system/data_folder.hpp"
#include "system/facts.hpp"

namespace lumeira::platform {
namespace {

// The pause rules' facts: the sky windows of the wallpaper service, and the desktop's and
// the system's watches once they run.
class LinuxDesktopFacts final : public pause::DesktopFacts {
 public:
  // Wayland offers no global view of other programs' windows: nothing covers a screen there.
  pause::ForegroundFacts foreground() override {
    X11Watch* watch = x11.load();
    return watch ? watch->foreground() : pause::ForegroundFacts{};
  }
  std::vector<pause::MonitorFacts> monitors() override {
    X11Watch* watch = x11.load();
    return watch ? watch->monitors() : std::vector<pause::MonitorFacts>{};
  }
  std::optional<bool> on_battery() override {
    const SystemWatch* watch = system.load();
    return watch ? watch->on_battery() : std::nullopt;
  }
  std::vector<pause::Sky> skies() override {
    std::vector<pause::Sky> out;
    std::lock_guard guard(wallpaper_lock);
    if (WallpaperService* service = wallpaper) {
      for (const auto& sky : service->screens().skies()) {
        out.push_back({sky.label, {sky.x, sky.y, sky.right, sky.bottom}});
      }
    }
    return out;
  }
  void set_sky_shown(const std::string& label, bool shown) override {
    std::lock_guard guard(wallpaper_lock);
    if (wallpaper) wallpaper->set_shown(label, shown);
  }
  void set_sky_paused(const std::string& label, bool paused) override {
    std::lock_guard guard(wallpaper_lock);
    if (wallpaper) wallpaper->set_paused(label, paused);
  }

  /// Set once on the user-interface thread and read by any thread. The wallpaper service
  /// ends with the event loop, under the lock; the watches end with the session, after the
  /// application whose threads ask them.
  std::mutex wallpaper_lock;
  WallpaperService* wallpaper = nullptr;
  std::atomic<SystemWatch*> system{nullptr};
  std::atomic<X11Watch*> x11{nullptr};
};

class LinuxSession final : public Session {
 public:
  explicit LinuxSession(const std::optional<std::filesystem::path>& data_folder)
      : shell_(data_folder), data_folder_(data_folder), sound_(audio_sink_from_environment()),
        dark_(desktop_prefers_dark()) {
    // The system-look pages follow the desktop's dark preference: the webview takes it from
    // GTK, which by itself knows only the theme, not the desktop's colour-scheme setting.
    if (dark_) {
      g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE,
                   nullptr);
    }
    // On Wayland a pop-up losing the keyboard is the only sign of another active window.
    shell_.set_focus_lost([this] {
      if (raise_) raise_(pause::ShellEvent::foreground);
    });
  }

  ~LinuxSession() override {
    for (const guint source : signal_sources_) g_source_remove(source);
  }

  web::Shell& shell() override { return shell_; }
  void set_dispatch(Dispatch dispatch) override { shell_.set_dispatch(std::move(dispatch)); }
  void set_exit_request(ExitRequest request) override {
    shell_.set_exit_request(std::move(request));
  }

  // The session ends us with SIGTERM, and a terminal with SIGINT.
  void on_end_request(std::function<void()> end) override {
    end_ = std::move(end);
    for (const int signal : {SIGTERM, SIGINT}) {
      signal_sources_.push_back(g_unix_signal_add(
          signal,
          [](gpointer data) -> gboolean {
            auto* self = static_cast<LinuxSession*>(data);
            if (self->end_) self->end_();
            return G_SOURCE_CONTINUE;
          },
          this));
    }
  }

  void place_wallpapers(WallpaperHooks hooks) override {
    const auto run_on_ui = [this](std::function<void()> task) { shell_.run_on_ui(std::move(task)); };
    SkyDesktopSeams desktop;
    desktop.log = hooks.log;
    desktop.current_desktop = [] {
      const char* value = g_getenv("XDG_CURRENT_DESKTOP");
      return std::string(value ? value : "");
    };
    desktop.desktop_program = [] { return find_desktop_program(gdk_display_get_default()); };
    desktop.picture.log = hooks.log;
    desktop.picture.folder = data_folder_;
    desktop.picture.run_on_ui = run_on_ui;
    desktop.picture.user_picture = std::move(hooks.user_picture);
    desktop.picture.make_setter = [log = hooks.log](wallpaper::PictureDesktop which) {
      PictureSetterOptions options;
      options.log = log;
      options.workspaces = [] { return desktop_workspaces(gdk_display_get_default()); };
      return make_picture_setter(which, std::move(options));
    };
    wallpaper_ = std::make_unique<WallpaperService>(
        gdk_display_get_default(),
        WallpaperServiceSeams{shell_sky_windows(shell_), run_on_ui, std::move(hooks.log),
                              wallpaper::SKY_WATCH_PERIOD, std::move(hooks.forget_told),
                              std::move(hooks.evaluate_pause), [this] { screens_changed(); },
                              std::move(desktop)});
    {
      std::lock_guard guard(facts_.wallpaper_lock);
      facts_.wallpaper = wallpaper_.get();
    }
    wallpaper_->place_first();
  }
  void request_placement(std::chrono::milliseconds delay) override {
    if (wallpaper_) wallpaper_->request_placement(delay);
  }
  void start_sky_watch() override {
    if (wallpaper_) wallpaper_->start_sky_watch();
  }
  void restore_desktop_picture() override {
    if (wallpaper_) wallpaper_->restore_desktop_picture();
  }
  void sky_event() override {
    if (wallpaper_) wallpaper_->picture_event();
  }

  std::optional<std::string> start_shell_watch(
      std::function<void(pause::ShellEvent)> raise) override {
    raise_ = std::move(raise);
    const auto say = [](std::string_view text) { log::line(text); };
    system_watch_ = std::make_unique<SystemWatch>(raise_, SystemWatch::Options{say, {}, {}});
    facts_.system.store(system_watch_.get());
    GdkDisplay* display = gdk_display_get_default();
    if (!GDK_IS_X11_DISPLAY(display)) return std::nullopt;
    std::string error;
    x11_watch_ = X11Watch::open(gdk_display_get_name(display), raise_, say, error);
    if (!x11_watch_) {
      // The system's part runs on: sleep, lock and power still pause.
      say("shell watch: the X display cannot be watched: " + error);
      return std::nullopt;
    }
    facts_.x11.store(x11_watch_.get());
    // A desktop program starting or ending shows in the window manager's list: the sky moves
    // to the other way at once rather than at the sky watch's next minute.
    x11_watch_->on_clients_changed([this] {
      if (wallpaper_ && wallpaper_->layer_changed()) {
        log::line(wallpaper::LAYER_CHANGED);
        wallpaper_->request_placement(wallpaper::SHELL_RESTARTED_DELAY);
      }
    });
    return std::nullopt;
  }
  std::string_view shell_word() const override { return "desktop"; }
  pause::DesktopFacts& desktop_facts() override { return facts_; }

  // A StatusNotifierItem where a watcher is on the session bus, else an XEmbed tray icon;
  // the pictures lie among the application's resources, in the panel's shade read once at
  // start.
  std::shared_ptr<tray::TrayIcon> create_tray_icon(tray::IconHandlers handlers) override {
    TrayIconOptions options;
    options.log = [](std::string_view text) { log::line(text); };
    if (const auto folder = system::resource_folder()) options.icon_folder = *folder / "icons";
    options.dark_panel = dark_;
    return make_tray_icon(std::move(handlers), std::move(options));
  }

  // GDK's monitors, in physical pixels. GDK knows the work area of the primary monitor only;
  // the X watch cuts every monitor to the desktop's work area, so the flyout clears a panel
  // on a secondary monitor too.
  std::vector<tray::FlyoutScreen> flyout_screens() override {
    std::vector<tray::FlyoutScreen> out;
    GdkDisplay* display = gdk_display_get_default();
    const auto watched = x11_watch_ ? x11_watch_->monitors() : std::vector<pause::MonitorFacts>{};
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
      GdkMonitor* monitor = gdk_display_get_monitor(display, i);
      const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
      GdkRectangle area;
      GdkRectangle work;
      gdk_monitor_get_geometry(monitor, &area);
      gdk_monitor_get_workarea(monitor, &work);
      const auto physical = [scale](const GdkRectangle& r) {
        return tray::ScreenRect{r.x * scale, r.y * scale, (r.x + r.width) * scale,
                                (r.y + r.height) * scale};
      };
      tray::FlyoutScreen screen{physical(area), physical(work), static_cast<double>(scale),
                                gdk_monitor_is_primary(monitor) == TRUE};
      for (const auto& facts : watched) {
        const tray::ScreenRect rect{facts.rect.left, facts.rect.top, facts.rect.right,
                                    facts.rect.bottom};
        if (rect == screen.monitor) {
          screen.work = {facts.work.left, facts.work.top, facts.work.right, facts.work.bottom};
        }
      }
      out.push_back(screen);
    }
    return out;
  }

  adhan::Sound& sound() override { return sound_; }

  // One notifier for the session: the first caller's `activate` is the one it keeps.
  adhan::Notifier& notifier(std::function<void(std::string_view argument)> activate) override {
    std::call_once(notifier_made_, [&] {
      notifier_ = std::make_unique<DbusNotifier>(
          std::move(activate),
          DbusNotifier::Options{[](std::string_view text) { log::line(text); }, {}, {}});
    });
    return *notifier_;
  }

  system::Locator& locator() override { return locator_; }

  int run() override {
    const int code = shell_.run();
    // A position asked for now would reach no window, and the worker waiting for it would
    // hold the program's end.
    locator_.close();
    // The sky windows' threads stop before the shell they place windows in.
    std::lock_guard guard(facts_.wallpaper_lock);
    facts_.wallpaper = nullptr;
    wallpaper_.reset();
    return code;
  }

 private:
  // GDK's monitor signals: an event of the watch once it runs, else a placement straight
  // away.
  void screens_changed() {
    if (raise_) {
      raise_(pause::ShellEvent::screens_changed);
    } else if (wallpaper_) {
      wallpaper_->request_placement(wallpaper::SCREENS_CHANGED_DELAY);
    }
  }

  GtkShell shell_;
  std::optional<std::filesystem::path> data_folder_;
  LinuxDesktopFacts facts_;
  std::function<void(pause::ShellEvent)> raise_;
  // Declared after the facts that point to them, so they end first.
  std::unique_ptr<SystemWatch> system_watch_;
  std::unique_ptr<X11Watch> x11_watch_;
  GstSound sound_;
  /// The desktop prefers dark colours (read once at start).
  bool dark_ = false;
  std::once_flag notifier_made_;
  std::unique_ptr<DbusNotifier> notifier_;
  GeoClueLocator locator_;
  std::unique_ptr<WallpaperService> wallpaper_;
  std::function<void()> end_;
  std::vector<guint> signal_sources_;
};

}  // namespace

InstanceClaim claim_instance(const std::optional<std::filesystem::path>& data_folder,
                             const std::vector<std::string>& args) {
  auto claim = SingleInstance::claim({data_folder, socket_folders(system::APP_ID)}, args);
  InstanceClaim out;
  out.outcome = claim.outcome;
  out.instance = std::move(claim.instance);
  out.error = std::move(claim.error);
  out.notes = std::move(claim.notes);
  return out;
}

// A desktop start without a terminal has the log; the failure is its last line.
void show_start_failure(const std::string&) {}

std::unique_ptr<Session> open_session(int& argc, char**& argv,
                                      const std::optional<std::filesystem::path>& data_folder,
                                      std::string& error) {
  // The pages change at most once a minute. Drawn and composited by the processor they cost
  // less time and far less memory than through GL, which on a machine without a GPU is a
  // software GL doing the same work slower. A user's own choice is kept.
  g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", FALSE);
  if (!gtk_init_check(&argc, &argv)) {
    error = "cannot open the display";
    return nullptr;
  }
  watch_display_loss();
  if (GDK_IS_X11_DISPLAY(gdk_display_get_default())) pass_over_vanished_windows();
  return std::make_unique<LinuxSession>(data_folder);
}

}  // namespace lumeira::platform
