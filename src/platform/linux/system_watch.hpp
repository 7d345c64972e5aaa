#pragma once
// The system's and the session's part of the pause rules on Linux, over D-Bus: logind's sleep
// and the lock of this process's session (system bus), the screen savers (session bus), and
// UPower's power source (system bus).
//
// Sleep, the session's lock and an active screen saver are one fact for the sky: whether
// the user is away. `pause` is raised when the first of them starts and `resume` when the
// last one ends, since the pause rules keep a single flag for all of them: waking from sleep
// while the session is still locked resumes nothing, and neither does one screen saver
// going idle while another is active. A service that leaves the bus takes its part of the
// fact with it, so a screen saver that dies while active does not keep the sky paused.
//
// Every source is a well-known name that is watched while the watch lives: one that is
// missing is said once in the log and followed as soon as it appears. Signals are taken
// only from the name's current owner, since any client on a bus may emit them. Everything
// is asynchronous: starting costs the caller no round trip to a bus.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "pause/rules.hpp"

namespace lumeira::platform {

class SystemWatch {
 public:
  struct Options {
    /// One line to the application log.
    std::function<void(std::string_view)> log;
    /// None: the system bus the environment names.
    std::optional<std::string> system_bus_address;
    /// None: the session bus the environment names.
    std::optional<std::string> session_bus_address;
  };

  /// Starts listening. `raise` is called on the default main context's thread (the
  /// user-interface thread), never from inside the constructor, with `pause`, `resume` or
  /// `power`.
  SystemWatch(std::function<void(pause::ShellEvent)> raise, Options options);
  /// Unsubscribes; no callback runs after it returns (it waits for one under way on the
  /// user-interface thread). It may be called from inside `raise`.
  ~SystemWatch();
  SystemWatch(const SystemWatch&) = delete;
  SystemWatch& operator=(const SystemWatch&) = delete;

  /// Whether the computer runs on battery now (UPower's OnBattery, kept current from its
  /// PropertiesChanged signal); none when UPower is absent or could not be read. Callable
  /// from any thread, never blocks. `power` is raised whenever this changes.
  std::optional<bool> on_battery() const;

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace lumeira::platform
