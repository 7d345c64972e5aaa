#pragma once
// The application's shared state and the operations that tie the pieces together: the
// command table, the page windows, start-up, activation arguments and Quit.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adhan/adhan.hpp"
#include "adhan/alerts.hpp"
#include "adhan/clock.hpp"
#include "adhan/notifier.hpp"
#include "adhan/sound.hpp"
#include "app/commands.hpp"
#include "web/shell.hpp"
#include "pause/desktop_facts.hpp"
#include "pause/pause.hpp"
#include "pause/rules.hpp"
#include "pause/tick.hpp"
#include "settings/settings.hpp"
#include "system/autostart.hpp"
#include "system/clock.hpp"
#include "system/facts.hpp"
#include "system/links.hpp"
#include "system/location.hpp"
#include "tray/flyout.hpp"
#include "tray/tray.hpp"

namespace lumeira::app {

using web::PageWindow;
using web::Shell;

inline constexpr std::string_view STOPPED_FROM_NOTIFICATION = "adhan stopped from the notification";

/// Facts and alert state shared by every command and thread.
struct AppState {
  system::AppFacts facts;
  /// Today's prayers, the stop label and the mute end, as the primary sky page last sent.
  adhan::Alerts alerts;
  /// The recording that comes with the application, when it was found at start.
  std::optional<std::filesystem::path> packaged_recording;
  /// The adhan, once start-up has made it (there is none without a media stack).
  std::unique_ptr<adhan::Adhan> adhan;
  std::unique_ptr<adhan::PrayerClock> prayer_clock;
  std::unique_ptr<pause::Tick> pause_tick;
  /// Set once Quit has begun; read by the exit-request rule.
  std::atomic<bool> quitting{false};
  /// The flyout's page is still to be loaded, once the first sky has its picture.
  std::atomic<bool> flyout_preload_pending{false};
};

/// Where the parts of the application that are built separately join in. Each hook is
/// optional: while a part is missing its hook stays empty and its step is left out, the
/// others keeping their order.
struct Hooks {
  // Start-up steps, in this order, after the adhan player and around the prayer clock.
  std::function<void()> create_tray;
  std::function<void()> start_shell_watch;
  std::function<void()> place_wallpapers;
  std::function<void()> start_sky_watch;
  std::function<void()> start_pause_tick;
  // Operations other parts provide.
  std::function<void()> show_flyout;
  std::function<void()> hide_flyout;
  /// The flyout hides when another window becomes the active one.
  std::function<void()> check_flyout_focus;
  std::function<void()> restore_desktop_picture;
  /// A prayer began: a desktop picture is renewed without waiting (user-interface thread).
  std::function<void()> sky_event;
  std::function<void()> evaluate_pause;
  std::function<void(std::chrono::milliseconds delay)> request_placement;
  /// The screens with their work areas and scales, for placing the flyout.
  std::function<std::vector<tray::FlyoutScreen>()> flyout_screens;
};

struct App {
  App(Shell& shell_, std::optional<std::filesystem::path> folder)
      : shell(shell_), data_folder(std::move(folder)) {}

  Shell& shell;
  std::optional<std::filesystem::path> data_folder;
  /// Made before the shell starts: the tray's words and icon, and the pause rules' memory.
  tray::TrayState tray;
  pause::Pause pause;
  std::unique_ptr<settings::Store> store;
  std::unique_ptr<AppState> state;
  Hooks hooks;
  CommandTable commands;
  /// The system's interface language ("ar" or "en"), asked on every app_config.
  std::function<std::string()> system_language = system::system_language;
  /// Starts a program for open_windows_settings.
  std::function<void(const system::Launch&)> launch = system::launch_detached;
  /// $XDG_CURRENT_DESKTOP, read when a settings page is opened.
  std::function<std::string()> current_desktop;
  /// Milliseconds since the Unix epoch.
  std::function<std::int64_t()> now_ms = system::now_ms;
  /// The platform's media stack and notifications; none where there are none (the adhan is
  /// then silent and nothing is notified).
  adhan::Sound* sound = nullptr;
  adhan::Notifier* notifier = nullptr;
  /// The folder the application's own resources are in (the packaged recording's).
  std::optional<std::filesystem::path> resource_folder;
  /// The desktop's facts for the pause rules; none where nothing is known (nothing pauses).
  pause::DesktopFacts* desktop = nullptr;
  /// How often the pause tick runs (a minute; tests shorten it).
  std::chrono::milliseconds pause_tick_period = pause::TICK_PERIOD;
  /// Where start at log-in is kept, read afresh on every call (tests point it elsewhere).
  std::function<system::AutostartFolders()> autostart_folders = system::autostart_folders;
  /// The platform's location service; none where there is none (locate then fails).
  system::Locator* locator = nullptr;
};

/// The commands whose behaviour is built: app_config, settings_get, settings_set,
/// log_line, take_crash, open_windows_settings, open_window, finish_welcome, quit_app.
/// Other parts add theirs to `app.commands`.
void register_core_commands(App& app);

/// The commands the wallpaper pages report with: sky_ready (any sky page, once it listens
/// for pause and resume), and from the primary one set_tooltip, set_labels and set_prayers.
void register_page_reports(App& app);

/// Builds the tray menu from the labels and the application's state and sets it on the
/// icon, on the user-interface thread. Nothing happens while there is no icon.
void refresh_menu(App& app);

inline constexpr std::string_view SETTINGS_EVENT = "lumeira://settings";

/// Every change of settings made on the user's behalf: the store's update, then the effects
/// of what differs on the running system (the adhan's sound, the notification schedule,
/// pausing, the tray menu) and the new record announced to every window. Nothing happens
/// beyond the save when no field differs.
settings::Settings apply_settings(App& app, const Json& patch);

// The prayer alerts (app/alerts.cpp).
inline constexpr std::string_view ADHAN_EVENT = "lumeira://adhan";
/// The recording that comes with the application, relative to its resource folder.
inline constexpr std::string_view PACKAGED_RECORDING = "adhan/adhan.ogg";
/// Start-up: the adhan with the sound the settings choose, announcing each change of
/// playing to every window and the tray menu. Nothing without a media stack.
void start_adhan(App& app);
/// Start-up: the `prayer-clock` thread, which calls the adhan when a prayer begins.
void start_prayer_clock(App& app);
/// The adhan's sound for the settings as they are now.
void resolve_adhan_source(App& app);
/// None when the adhan started (or had nothing to play), else the media stack's error.
std::optional<std::string> play_adhan(App& app);
void stop_adhan(App& app);
bool adhan_playing(const App& app);
/// Replaces the notification schedule from the prayers held and the settings as they are.
void reschedule_notifications(App& app);
/// adhan_play, adhan_stop, adhan_playing, adhan_save_file and notifications_allowed.
void register_alert_commands(App& app);

// The pause rules and the desktop's events (app/pausing.cpp).
/// One evaluation of the pause rules over the sky windows placed now: each window whose
/// state changed is told lumeira://pause or lumeira://resume, hidden or shown, and logged.
void evaluate_pause(App& app);
/// What the application does with an event of the desktop or the system; every event but
/// the active window's is logged as "<word> says: <event>".
void on_shell_event(App& app, pause::ShellEvent event, std::string_view word);
/// Start-up: the `pause-tick` thread, which evaluates the pause rules and ends a mute that
/// ran out, once a period.
void start_pause_tick(App& app);
/// One turn of the pause tick.
void pause_tick_step(App& app);

// The flyout, and the tray icon's clicks and menu (app/flyout.cpp).
inline constexpr std::string_view FLYOUT_SHOWN_EVENT = "lumeira://flyout-shown";
/// The flyout window as it is made: frameless, 360 wide, kept above, hidden until placed.
web::PageWindow flyout_window();
/// Makes the flyout's window, hidden, unless it exists; false when it cannot be made.
bool preload_flyout(App& app);
/// Loads the flyout's page once the first sky page has drawn (they share one web process, and
/// the sky comes first), or after FLYOUT_PRELOAD_LATEST where no sky draws. A click before
/// that loads it at once.
void preload_flyout_after_sky(App& app);
/// The first sky's picture is in: the flyout's page may load now.
void sky_drawn(App& app);
inline constexpr std::chrono::milliseconds FLYOUT_PRELOAD_LATEST{10'000};
/// Makes the flyout if needed, places it beside the icon, shows and focuses it, tells the
/// pages, checks the focus 350 ms later and counts the opening.
void show_flyout(App& app);
/// Hides the flyout; its page stays loaded for the next opening.
void hide_flyout(App& app);
/// Closes the flyout when another window than a panel's has taken the focus from it.
void flyout_focus_check(App& app);
/// The icon's left click: closes an open flyout, else opens it unless the click is the one
/// that just took the focus from it.
void on_icon_activate(App& app, std::optional<tray::IconRect> rect);
/// The tray menu's items by id.
void on_menu_item(App& app, const std::string& id);
/// flyout_fit and flyout_hide.
void register_flyout_commands(App& app);

// Start at log-in and the position (app/startup.cpp).
/// startup_get, startup_set and locate, all async: files and the location service are
/// asked on a worker thread.
void register_startup_commands(App& app);

/// The start-up steps, on the user-interface thread once the shell is ready. The crash
/// handler is installed by the process entry before the shell is built, so that a shell
/// that cannot be built is recorded too.
void run_startup(App& app, const std::vector<std::string>& args);

// Page windows.
/// The window for a page kind ("settings", "feedback", "report", "welcome"); none for any
/// other kind.
std::optional<PageWindow> page_window(std::string_view kind);
/// The Settings window's pages: general, sky, prayer and about.
bool is_settings_page(std::string_view page);
inline constexpr std::string_view SETTINGS_PAGE_EVENT = "lumeira://settings-page";
/// Opens the window for `kind`, or brings an open one forward. Settings opens at
/// `settings_page` when it names one of its pages; an open Settings window is told to turn
/// to it.
void open_window(App& app, std::string_view kind, std::string_view settings_page = {});
void finish_welcome(App& app);

// Activation arguments and the process's life.
/// An argument as compared: trailing '/' removed, ASCII letters in lower case.
std::string normalise_argument(std::string_view argument);
bool has_argument(const std::vector<std::string>& args, std::string_view wanted);
/// What a later launch hands to the running instance: its activation arguments as compared,
/// each once, lumeira:stop first. Nothing else changes what the running instance does, so
/// nothing else, however long or many, is sent.
std::vector<std::string> activation_arguments(const std::vector<std::string>& args);
/// The process's own arguments at start: lumeira:stop stops the adhan, lumeira:open shows
/// the flyout.
void handle_activation(App& app, const std::vector<std::string>& args);
/// A later launch's arguments, handed over by the single-instance rule.
void second_launch(App& app, const std::vector<std::string>& args);
/// Whether the shell may end the run: a request with a code (Quit's) always; one without,
/// made when the last window has closed, only while quitting.
bool may_exit(std::optional<int> code, bool quitting);
/// Quit: stop the adhan, destroy every window, restore the desktop picture, exit with 0.
void quit(App& app);

}  // namespace lumeira::app
