#pragma once
// The prayer clock: a thread that wakes when a prayer begins and has the adhan called. It
// sleeps until the next prayer of the list the page sent, never less than 200 ms and never
// more than a minute, and acts on each prayer once, within the minute it began.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "adhan/alerts.hpp"

namespace lumeira::adhan {

inline constexpr std::chrono::milliseconds SHORTEST_SLEEP{200};
inline constexpr std::chrono::milliseconds LONGEST_SLEEP{60'000};
/// A prayer is acted on within this long after it began, and no later.
inline constexpr std::int64_t BEGAN_WITHIN_MS = 60'000;

/// The prayer last acted on: its key and its time.
struct Acted {
  std::string prayer;
  std::int64_t at_ms = 0;
  bool operator==(const Acted&) const = default;
};

/// One turn of the clock at `now_ms`: the first prayer, in list order, that began within
/// the last minute and is not the one last acted on; and how long to sleep after it.
struct ClockTurn {
  std::optional<Prayer> begins;
  std::chrono::milliseconds sleep;
};
ClockTurn clock_turn(const std::vector<Prayer>& prayers, std::int64_t now_ms,
                     const std::optional<Acted>& last);

class PrayerClock {
 public:
  struct Seams {
    /// Milliseconds since the Unix epoch.
    std::function<std::int64_t()> now_ms;
    /// Today's prayers, as last sent.
    std::function<std::vector<Prayer>()> prayers;
    /// A prayer has begun: the application decides whether its adhan is called.
    std::function<void(const Prayer&)> begins;
  };
  explicit PrayerClock(Seams seams) : seams_(std::move(seams)) {}
  /// Stops the thread and waits for it.
  ~PrayerClock();
  PrayerClock(const PrayerClock&) = delete;
  PrayerClock& operator=(const PrayerClock&) = delete;

  /// Starts the `prayer-clock` thread; throws std::system_error when it cannot.
  void start();
  /// Cuts the current sleep short, so that a new list is looked at now.
  void wake();

  /// One turn: acts on a prayer that has begun, if any; the sleep that should follow.
  std::chrono::milliseconds turn();

 private:
  Seams seams_;
  std::optional<Acted> last_;  // the clock thread's own
  std::mutex lock_;
  std::condition_variable wake_;
  bool woken_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace lumeira::adhan
