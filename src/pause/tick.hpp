#pragma once
// The pause tick: a thread that runs one step a minute for the life of its owner, catching
// what raises no event (a window maximised after it became active, a mute that ran out).

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace lumeira::pause {

inline constexpr std::chrono::milliseconds TICK_PERIOD{60'000};

class Tick {
 public:
  Tick(std::function<void()> step, std::chrono::milliseconds period = TICK_PERIOD)
      : step_(std::move(step)), period_(period) {}
  /// Stops the thread and waits for it.
  ~Tick();
  Tick(const Tick&) = delete;
  Tick& operator=(const Tick&) = delete;

  /// Starts the `pause-tick` thread: a period's sleep, then the step, again and again.
  /// Throws std::system_error when it cannot.
  void start();

 private:
  std::function<void()> step_;
  std::chrono::milliseconds period_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace lumeira::pause
