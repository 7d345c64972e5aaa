#pragma once
// Prayer notifications on Linux: freedesktop notifications (org.freedesktop.Notifications
// on the session bus, over GDBus).
//
// The protocol has no schedule, so the schedule is ours: one GLib timer per notification on
// the default main context, which the user-interface thread runs; the notifications show only
// while Lumeira runs. A timer aims at the notification's time by the wall clock and looks at
// that clock again at least once a minute, since GLib's timers follow the monotonic clock,
// which stands still while the computer sleeps and ignores changes of the system time.
//
// The service is always called by its well-known name, and looked for again at each
// reschedule, so a notification daemon that restarts under a new unique name is found again.
// Signals (ActionInvoked, NotificationClosed) are taken from whoever owns that name.
// The protocol has no per-application switch, so allowed() is never false: true when the
// service answers, none when there is none.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adhan/notifier.hpp"

namespace lumeira::platform {

class DbusNotifier final : public adhan::Notifier {
 public:
  using Activate = std::function<void(std::string_view argument)>;

  struct Options {
    /// Hears of notifications that could not be shown.
    std::function<void(std::string_view)> log;
    /// The session bus's address; none for the one the environment names.
    std::optional<std::string> bus_address;
    /// Milliseconds since the Unix epoch by the wall clock; none for the system's (tests move
    /// it).
    std::function<std::int64_t()> wall_ms;
  };

  /// `activate` receives lumeira:open or lumeira:stop on the user-interface thread.
  explicit DbusNotifier(Activate activate, Options options = {});
  ~DbusNotifier() override;
  DbusNotifier(const DbusNotifier&) = delete;
  DbusNotifier& operator=(const DbusNotifier&) = delete;

  /// Disarms every timer, asks the service whether it is there (waiting at most 2 s), then
  /// arms one timer per notification not already shown nor more than a minute past. With no
  /// service, arms nothing and says so.
  Scheduled replace(const std::vector<adhan::Notification>& notifications) override;
  std::optional<bool> allowed() override;
  std::string_view failure_hint() const override { return "no notification service?"; }
  void adhan_stopped() override;

  struct Core;

 private:
  std::shared_ptr<Core> core_;
  std::mutex replacing_;  // one reschedule at a time, in the order they were asked for
};

}  // namespace lumeira::platform
