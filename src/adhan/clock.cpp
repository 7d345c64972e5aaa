#include "adhan/clock.hpp"

#include <algorithm>
#include <limits>

#if defined(__linux__)
#include <pthread.h>
#endif

namespace lumeira::adhan {

ClockTurn clock_turn(const std::vector<Prayer>& prayers, std::int64_t now_ms,
                     const std::optional<Acted>& last) {
  ClockTurn turn{std::nullopt, LONGEST_SLEEP};
  for (const auto& p : prayers) {
    const bool began = now_ms - BEGAN_WITHIN_MS < p.at_ms && p.at_ms <= now_ms;
    if (began && !(last && *last == Acted{p.prayer, p.at_ms})) {
      turn.begins = p;
      break;
    }
  }
  std::int64_t next = std::numeric_limits<std::int64_t>::max();
  for (const auto& p : prayers) {
    if (p.at_ms > now_ms) next = std::min(next, p.at_ms);
  }
  if (next != std::numeric_limits<std::int64_t>::max()) {
    const auto until = std::chrono::milliseconds(next - now_ms);
    turn.sleep = std::clamp(until, SHORTEST_SLEEP, LONGEST_SLEEP);
  }
  return turn;
}

PrayerClock::~PrayerClock() {
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

std::chrono::milliseconds PrayerClock::turn() {
  const auto now = seams_.now_ms();
  const auto step = clock_turn(seams_.prayers(), now, last_);
  if (step.begins) {
    // Remembered whether or not its adhan is called, so that it is not called later in its
    // minute once the mute ends or prayer times come back on.
    last_ = Acted{step.begins->prayer, step.begins->at_ms};
    seams_.begins(*step.begins);
  }
  return step.sleep;
}

void PrayerClock::start() {
  thread_ = std::thread([this] {
#if defined(__linux__)
    pthread_setname_np(pthread_self(), "prayer-clock");
#endif
    std::unique_lock guard(lock_);
    while (!stopping_) {
      guard.unlock();
      const auto sleep = turn();
      guard.lock();
      wake_.wait_for(guard, sleep, [this] { return stopping_ || woken_; });
      woken_ = false;
    }
  });
}

void PrayerClock::wake() {
  {
    std::lock_guard guard(lock_);
    woken_ = true;
  }
  wake_.notify_all();
}

}  // namespace lumeira::adhan
