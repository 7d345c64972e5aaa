#pragma once
// Today's prayer alerts as the primary wallpaper page last sent them: the prayers with their
// notification texts, the "Stop adhan" button text and the next midnight in the city. The
// prayer clock, the notification schedule and the tray's "Mute for today" read them.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace lumeira::adhan {

struct Prayer {
  std::string prayer;  // fajr, dhuhr, asr, maghrib or isha: the notification's tag
  std::int64_t at_ms = 0;  // when it begins, milliseconds since the Unix epoch
  std::string title;
  std::string body;
  bool operator==(const Prayer&) const = default;
};

/// The alert state. The prayers and the stop label each have a lock, held only while
/// copying or replacing; the mute end is atomic.
class Alerts {
 public:
  std::vector<Prayer> prayers() const;
  std::string stop_label() const;
  /// 0 until a page has sent one.
  std::int64_t mute_end_ms() const { return mute_end_ms_.load(); }

  /// Replaces the prayers, then the stop label, then the mute end.
  void replace(std::vector<Prayer> prayers, std::string stop_label, std::int64_t mute_end_ms);

 private:
  mutable std::mutex prayers_lock_;
  std::vector<Prayer> prayers_;
  mutable std::mutex stop_label_lock_;
  std::string stop_label_;
  std::atomic<std::int64_t> mute_end_ms_{0};
};

}  // namespace lumeira::adhan
