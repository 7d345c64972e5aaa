#pragma once
// What the prayer alerts ask of the platform's notifications: a schedule of one notification
// per prayer to come, replaced whole at each reschedule, and whether the user lets the
// application notify. The platform layer implements it; the reschedule (adhan/schedule.hpp)
// decides what goes in.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumeira::adhan {

/// One prayer's notification, shown at `at_ms`.
struct Notification {
  std::string tag;  // the prayer's key: fajr, dhuhr, asr, maghrib or isha
  std::int64_t at_ms = 0;
  std::string title;
  std::string body;
  /// The words of the "Stop adhan" button, when the notification has one (and then it asks
  /// to stay on screen while the adhan plays); none without.
  std::optional<std::string> stop_label;
  bool operator==(const Notification&) const = default;
};

class Notifier {
 public:
  virtual ~Notifier() = default;

  /// What became of a reschedule: how many were scheduled before it stopped, and why it
  /// stopped, when it did.
  struct Scheduled {
    std::size_t count = 0;
    std::optional<std::string> error;
  };
  /// Removes every notification this notifier scheduled, then schedules `notifications` in
  /// order. Any thread.
  virtual Scheduled replace(const std::vector<Notification>& notifications) = 0;

  /// Whether notifications reach the user: true, false, or none when that cannot be known
  /// (no notifier at all). Any thread; may ask the system.
  virtual std::optional<bool> allowed() = 0;

  /// The likely cause of a failed schedule on this platform, for the log line
  /// "notifications not scheduled (<hint>): <error>".
  virtual std::string_view failure_hint() const = 0;

  /// The adhan has stopped: a notification kept on screen for its "Stop adhan" button may
  /// go. Any thread.
  virtual void adhan_stopped() = 0;
};

/// What a notification asks of the application when the user acts on it: exactly what the
/// activation arguments `lumeira:open` (the notification itself) and `lumeira:stop` (its
/// button) ask.
inline constexpr std::string_view OPEN_ARGUMENT = "lumeira:open";
inline constexpr std::string_view STOP_ARGUMENT = "lumeira:stop";

}  // namespace lumeira::adhan
