#pragma once
// The wallpaper layer: one sky window per screen behind the desktop icons, placed again
// whenever the screens change or a window leaves the layer.
//
// Placement runs on its own short-lived thread after a delay; requests made within the delay
// collapse into the last one (each raises the generation, and a placement runs only if its
// generation is still the latest). Windows are touched only on the user-interface thread:
// the placement thread hands each step to it and waits at most `ui_bound` for the answer.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "wallpaper/desktop.hpp"
#include "wallpaper/screens.hpp"

namespace lumeira::wallpaper {

inline constexpr std::chrono::milliseconds SCREENS_CHANGED_DELAY{800};
inline constexpr std::chrono::milliseconds SHELL_RESTARTED_DELAY{1500};
inline constexpr std::chrono::milliseconds SKY_WATCH_DELAY{100};
inline constexpr std::chrono::seconds SKY_WATCH_PERIOD{60};
inline constexpr std::chrono::seconds UI_BOUND{5};

inline constexpr std::string_view LAYER_NOT_FOUND =
    "wallpaper layer not found; trying again in a minute";
inline constexpr std::string_view NO_SCREENS = "no screens found";
inline constexpr std::string_view SKY_LEFT_LAYER = "sky not in the desktop layer; placing it again";
inline constexpr std::string_view LAYER_CHANGED =
    "the desktop changed hands; placing the sky again";
inline constexpr std::string_view UI_SILENT = "the user-interface thread did not answer";

struct LayerSeams {
  /// Runs a task on the user-interface thread (the shell's task call).
  std::function<void(std::function<void()>)> run_on_ui;
  /// Writes one line to the application log.
  std::function<void(std::string_view)> log;
  /// Sleeps for a request's delay; tests hold placements here.
  std::function<void(std::chrono::nanoseconds)> sleep = [](std::chrono::nanoseconds span) {
    std::this_thread::sleep_for(span);
  };
  /// How long the placement thread waits for the user-interface thread.
  std::chrono::milliseconds ui_bound = UI_BOUND;
  /// How often the sky-watch thread checks the windows.
  std::chrono::milliseconds watch_period = SKY_WATCH_PERIOD;
  /// The pause rules: forget what each window was told (at the start of a placement), and
  /// evaluate them (after a placement that made windows). Optional.
  std::function<void()> forget_told;
  std::function<void()> evaluate_pause;
};

/// The sky-watch decision: place again when nothing is placed, or when a window is gone or
/// was taken off the screen by someone else (a window we hid ourselves is not lost).
bool needs_placing(const std::vector<SkyState>& states);

class WallpaperLayer {
 public:
  WallpaperLayer(Desktop& desktop, LayerSeams seams);
  /// Stops the sky-watch thread and waits for placement threads still running.
  ~WallpaperLayer();
  WallpaperLayer(const WallpaperLayer&) = delete;
  WallpaperLayer& operator=(const WallpaperLayer&) = delete;

  /// Asks for every sky window to be placed again after `delay`, on a new thread.
  void request_placement(std::chrono::nanoseconds delay);

  /// One placement for `generation`, on the calling thread (never the user-interface one).
  /// Dropped when a newer request came in while it waited for the placing lock.
  void place(std::uint64_t generation);

  /// One sky-watch round: with no window placed, or one gone or taken off the screen by
  /// someone else, logs it and requests a placement. Answers whether it did.
  bool check_skies();

  /// Starts the `sky-watch` thread: a check every watch period for the life of this object.
  void start_sky_watch();

  /// On the user-interface thread: hides every sky window, so the desktop's own picture
  /// shows.
  void restore_desktop_picture();
  /// On the user-interface thread: hides one sky window on purpose, or shows it again.
  void set_shown(const std::string& label, bool shown);

  Screens& screens() { return screens_; }

  /// Waits until no placement thread is running (quit, tests).
  void wait_idle();

 private:
  template <class T>
  std::optional<T> on_ui(std::function<T()> task);
  void run_request(std::uint64_t generation, std::chrono::nanoseconds delay);
  void place_screens(const LayerInfo& layer, const std::vector<PlannedSky>& plan);

  Desktop& desktop_;
  LayerSeams seams_;
  Screens screens_;

  std::mutex running_lock_;
  std::condition_variable running_changed_;
  int running_ = 0;
  // Placement threads are joined, never detached: with mingw-w64's threads (winpthreads,
  // seen under Wine), detaching a thread that had already ended now and then cost a thread
  // started after it its work, which never ran. Those whose work is done are joined at the
  // next request, the rest when the layer goes.
  std::vector<std::thread> placements_;
  std::vector<std::thread::id> finished_;

  std::mutex watch_lock_;
  std::condition_variable watch_wake_;
  bool stopping_ = false;
  std::thread watch_;
};

}  // namespace lumeira::wallpaper
