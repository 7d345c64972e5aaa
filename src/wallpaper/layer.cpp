#include "wallpaper/layer.hpp"

#include <algorithm>
#include <exception>
#include <future>
#include <memory>
#include <system_error>
#include <utility>

#if defined(__linux__)
#include <pthread.h>
#endif

namespace lumeira::wallpaper {

namespace {

// Threads carry their names into debuggers and crash reports (at most 15 characters on Linux).
void name_this_thread([[maybe_unused]] const char* name) {
#if defined(__linux__)
  pthread_setname_np(pthread_self(), name);
#endif
}

struct Survey {
  std::optional<LayerInfo> layer;
  std::vector<ScreenInfo> screens;
  std::optional<Point> primary;
};

WallpaperWindow record_for(const PlannedSky& sky, const LayerInfo& layer) {
  const auto& s = sky.screen;
  return {sky.label,
          layer.kind,
          s.x,
          s.y,
          static_cast<std::int32_t>(s.x + std::int64_t{s.width}),
          static_cast<std::int32_t>(s.y + std::int64_t{s.height})};
}

}  // namespace

bool needs_placing(const std::vector<SkyState>& states) {
  return states.empty() || std::any_of(states.begin(), states.end(), [](SkyState state) {
           return state == SkyState::gone || state == SkyState::unmapped;
         });
}

WallpaperLayer::WallpaperLayer(Desktop& desktop, LayerSeams seams)
    : desktop_(desktop), seams_(std::move(seams)) {}

WallpaperLayer::~WallpaperLayer() {
  {
    std::lock_guard guard(watch_lock_);
    stopping_ = true;
  }
  watch_wake_.notify_all();
  if (watch_.joinable()) watch_.join();
  wait_idle();
  for (auto& placement : placements_) placement.join();
}

template <class T>
std::optional<T> WallpaperLayer::on_ui(std::function<T()> task) {
  // Shared with the task: when the answer comes after the bound, nobody waits for it any
  // more, but the task still has somewhere to put it.
  auto promise = std::make_shared<std::promise<T>>();
  auto answer = promise->get_future();
  seams_.run_on_ui([promise, task = std::move(task)] {
    try {
      promise->set_value(task());
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
  });
  if (answer.wait_for(seams_.ui_bound) != std::future_status::ready) return std::nullopt;
  return answer.get();
}

void WallpaperLayer::request_placement(std::chrono::nanoseconds delay) {
  const auto generation = screens_.raise_generation();
  std::vector<std::thread> done;
  {
    std::lock_guard guard(running_lock_);
    ++running_;
    // A thread can finish before its object is filed below: its id waits here till then.
    std::erase_if(placements_, [&](std::thread& placement) {
      const auto found = std::find(finished_.begin(), finished_.end(), placement.get_id());
      if (found == finished_.end()) return false;
      finished_.erase(found);
      done.push_back(std::move(placement));
      return true;
    });
  }
  // Their work is over; joining waits at most for their last instructions.
  for (auto& placement : done) placement.join();
  try {
    std::thread placement([this, generation, delay] {
      name_this_thread("placement");
      run_request(generation, delay);
      std::lock_guard guard(running_lock_);
      --running_;
      finished_.push_back(std::this_thread::get_id());
      running_changed_.notify_all();
    });
    std::lock_guard guard(running_lock_);
    placements_.push_back(std::move(placement));
  } catch (const std::system_error& error) {
    {
      std::lock_guard guard(running_lock_);
      --running_;
      running_changed_.notify_all();
    }
    seams_.log(std::string("placement not started: ") + error.what());
  }
}

void WallpaperLayer::run_request(std::uint64_t generation, std::chrono::nanoseconds delay) {
  if (delay > std::chrono::nanoseconds::zero()) seams_.sleep(delay);
  if (screens_.generation() != generation) return;
  try {
    place(generation);
  } catch (const std::exception& error) {
    seams_.log(std::string("placement failed: ") + error.what());
  }
}

void WallpaperLayer::place(std::uint64_t generation) {
  std::lock_guard placing(screens_.placing_lock());
  // A request that came in while this one waited for the lock places after it anyway.
  if (screens_.generation() != generation) return;
  // The new windows are told their pause state afresh.
  if (seams_.forget_told) seams_.forget_told();

  std::vector<std::string> old_labels = screens_.take_strays();
  for (auto& sky : screens_.take_skies()) old_labels.push_back(std::move(sky.label));
  if (!old_labels.empty()) {
    on_ui<bool>([this, old_labels] {
      for (const auto& label : old_labels) desktop_.destroy(label);
      return true;
    });
  }

  desktop_.ask_for_layer();
  const auto survey = on_ui<Survey>([this] {
    Survey found{desktop_.find_layer(), {}, {}};
    if (found.layer) {
      found.screens = desktop_.screens();
      found.primary = desktop_.primary_position();
    }
    return found;
  });
  if (!survey) {
    seams_.log(std::string("screens not read: ") + std::string(UI_SILENT));
    return;
  }
  if (!survey->layer) {
    seams_.log(LAYER_NOT_FOUND);
    return;
  }
  const auto& layer = *survey->layer;
  seams_.log("wallpaper layer: " + layer.kind +
             " (mirrored parent: " + (layer.mirrored ? "true" : "false") + ")");
  if (survey->screens.empty()) {
    seams_.log(NO_SCREENS);
    return;
  }
  place_screens(layer, plan_placement(generation, survey->screens, survey->primary));
  if (seams_.evaluate_pause) seams_.evaluate_pause();
}

void WallpaperLayer::place_screens(const LayerInfo& layer, const std::vector<PlannedSky>& plan) {
  for (const auto& sky : plan) {
    const auto index = std::to_string(sky.place.index);
    const auto script = place_script(sky.place);
    const auto made = on_ui<std::optional<std::string>>(
        [this, label = sky.label, script] { return desktop_.create(label, script); });
    if (!made || *made) {
      seams_.log("sky window " + index + " not made: " + (made ? **made : std::string(UI_SILENT)));
      screens_.add_stray(sky.label);
      continue;
    }
    const auto attached = on_ui<std::optional<std::string>>(
        [this, label = sky.label, index = sky.place.index, screen = sky.screen, layer] {
          return desktop_.attach(label, index, screen, layer);
        });
    if (!attached) {
      seams_.log("sky " + index + ": placing timed out");
      screens_.add_stray(sky.label);
      continue;
    }
    if (*attached) {
      seams_.log("sky " + index + " not placed: " + **attached);
      screens_.add_stray(sky.label);
      continue;
    }
    seams_.log(placed_line(sky.place.index, sky.screen));
    screens_.append_sky(record_for(sky, layer));
  }
}

bool WallpaperLayer::check_skies() {
  // While a placement runs the list is being rebuilt: its own log tells how it went.
  std::unique_lock placing(screens_.placing_lock(), std::try_to_lock);
  if (!placing) return false;
  const auto skies = screens_.skies();
  std::vector<SkyState> states;
  if (!skies.empty()) {
    std::vector<std::string> labels;
    for (const auto& sky : skies) labels.push_back(sky.label);
    const auto found = on_ui<std::vector<SkyState>>([this, labels] {
      std::vector<SkyState> answer;
      for (const auto& label : labels) answer.push_back(desktop_.state(label));
      return answer;
    });
    // A busy user-interface thread is no sign of a lost window: look again next round.
    if (!found) return false;
    states = *found;
  }
  const bool moved = !skies.empty() && on_ui<bool>([this] { return desktop_.layer_changed(); })
                                           .value_or(false);
  if (!moved && !needs_placing(states)) return false;
  placing.unlock();
  seams_.log(moved ? LAYER_CHANGED : SKY_LEFT_LAYER);
  request_placement(SKY_WATCH_DELAY);
  return true;
}

void WallpaperLayer::start_sky_watch() {
  if (watch_.joinable()) return;
  watch_ = std::thread([this] {
    name_this_thread("sky-watch");
    std::unique_lock guard(watch_lock_);
    while (!watch_wake_.wait_for(guard, seams_.watch_period, [this] { return stopping_; })) {
      guard.unlock();
      try {
        check_skies();
      } catch (const std::exception& error) {
        seams_.log(std::string("sky watch: ") + error.what());
      }
      guard.lock();
    }
  });
}

void WallpaperLayer::restore_desktop_picture() {
  for (const auto& sky : screens_.skies()) desktop_.hide(sky.label);
}

void WallpaperLayer::set_shown(const std::string& label, bool shown) {
  if (shown) {
    desktop_.show(label);
  } else {
    desktop_.hide(label);
  }
}

void WallpaperLayer::wait_idle() {
  std::unique_lock guard(running_lock_);
  running_changed_.wait(guard, [this] { return running_ == 0; });
}

}  // namespace lumeira::wallpaper
