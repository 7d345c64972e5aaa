#pragma once
// What the program's entry point asks of the operating system. Each platform layer
// (platform/linux today) implements this header and the build picks one; nothing here names
// a toolkit type, and nothing here knows the application.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adhan/notifier.hpp"
#include "adhan/sound.hpp"
#include "pause/desktop_facts.hpp"
#include "pause/rules.hpp"
#include "system/location.hpp"
#include "tray/flyout.hpp"
#include "tray/tray.hpp"
#include "web/bridge.hpp"
#include "web/shell.hpp"

namespace lumeira::platform {

/// The running instance's end of the single-instance rule.
class Instance {
 public:
  virtual ~Instance() = default;
  /// Each later launch's arguments reach `on_launch`, on a thread of the instance's own.
  virtual void listen(std::function<void(std::vector<std::string>)> on_launch) = 0;
};

struct InstanceClaim {
  enum class Outcome {
    primary,      // this process is the instance; `instance` is set
    handed_over,  // the running instance took the arguments: end now
    unanswered,   // an instance runs but did not take them (`error` says why)
    failed,       // the rule cannot be kept here (`error` says why): run alone
  };
  Outcome outcome = Outcome::failed;
  std::unique_ptr<Instance> instance;
  std::string error;
  /// What the instance had to work around, one line each, for the log.
  std::vector<std::string> notes;
};

/// One running instance per data folder: the first launch becomes the instance, a later one
/// hands `args` to it.
InstanceClaim claim_instance(const std::optional<std::filesystem::path>& data_folder,
                             const std::vector<std::string>& args);

/// What the application hands the wallpaper layer.
struct WallpaperHooks {
  std::function<void(std::string_view)> log;
  /// Around each placement: forget what every sky window was told, and evaluate the pause
  /// rules once windows are made.
  std::function<void()> forget_told;
  std::function<void()> evaluate_pause;
  /// The user set a desktop picture of their own while the sky was the desktop's picture:
  /// the sky is switched off (user-interface thread).
  std::function<void()> user_picture;
};

/// The toolkit's session: the shell with its page windows, the sky windows behind the
/// desktop, and the event loop.
class Session {
 public:
  virtual ~Session() = default;

  virtual web::Shell& shell() = 0;

  /// Receives each call of one of our pages, on the user-interface thread, and answers it
  /// once through `reply`, on that thread too.
  using Dispatch = std::function<void(web::Call, std::function<void(web::Answer)> reply)>;
  virtual void set_dispatch(Dispatch dispatch) = 0;
  /// Asked when the last window has closed (no code) or when the shell is told to exit.
  using ExitRequest = std::function<bool(std::optional<int> code)>;
  virtual void set_exit_request(ExitRequest request) = 0;
  /// Called on the user-interface thread when the system asks the program to end (the
  /// session closing, a terminal's interrupt).
  virtual void on_end_request(std::function<void()> end) = 0;

  /// The sky windows, one per screen, placed now and again whenever the screens change.
  virtual void place_wallpapers(WallpaperHooks hooks) = 0;
  /// Starts the `sky-watch` thread; throws std::system_error when it cannot.
  virtual void start_sky_watch() = 0;
  /// Hides every sky window so the desktop's own picture shows (Quit).
  virtual void restore_desktop_picture() = 0;
  /// Something worth showing at once (a prayer): a desktop picture is renewed without
  /// waiting for its pace.
  virtual void sky_event() {}
  /// Places every sky window again after `delay`; requests within the delay collapse.
  virtual void request_placement(std::chrono::milliseconds delay) = 0;

  /// Starts watching the desktop and the system (screens, the window manager, sleep, lock,
  /// power, the active window): each event reaches `raise` on the user-interface thread.
  /// Answers why the watch could not start; the application then runs without it. Sources
  /// the system lacks are left out and logged by the watch itself.
  virtual std::optional<std::string> start_shell_watch(
      std::function<void(pause::ShellEvent)> raise) = 0;
  /// What the log calls the source of those events ("desktop says: ScreensChanged").
  virtual std::string_view shell_word() const = 0;
  /// The facts the pause rules read.
  virtual pause::DesktopFacts& desktop_facts() = 0;

  /// The tray icon; its clicks reach `handlers` on the user-interface thread. Always an icon,
  /// even while no panel shows it (the platform says why in the log and keeps looking).
  virtual std::shared_ptr<tray::TrayIcon> create_tray_icon(tray::IconHandlers handlers) = 0;
  /// The screens with their work areas and scales, for placing the flyout (user-interface
  /// thread).
  virtual std::vector<tray::FlyoutScreen> flyout_screens() = 0;

  /// The media stack the adhan plays through.
  virtual adhan::Sound& sound() = 0;
  /// The notifications. `activate` receives lumeira:open or lumeira:stop, on the
  /// user-interface thread, when the user acts on one of them.
  virtual adhan::Notifier& notifier(std::function<void(std::string_view argument)> activate) = 0;
  /// The location service; its waits end when the event loop has ended.
  virtual system::Locator& locator() = 0;

  /// Runs the event loop until the shell exits; answers the exit code.
  virtual int run() = 0;
};

/// Opens the display and builds the session, with the webview profile in the data folder.
/// None when there is no display to open: `error` says why.
std::unique_ptr<Session> open_session(int& argc, char**& argv,
                                      const std::optional<std::filesystem::path>& data_folder,
                                      std::string& error);

/// Shows why the program could not start to a user who has no terminal to read it in (a
/// program started from a shortcut); does nothing where the text reaches a terminal or a
/// caller's pipe.
void show_start_failure(const std::string& text);

}  // namespace lumeira::platform
