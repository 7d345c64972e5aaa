#pragma once
// What each wallpaper window was last told about pausing, and whether the computer sleeps.
// A window missing from the told map counts as drawing and shown, so forgetting a window
// makes the next evaluation tell it its state afresh.

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace lumeira::pause {

struct Told {
  bool paused = false;
  bool off = false;
  bool operator==(const Told&) const = default;
};

class Pause {
 public:
  using ToldMap = std::map<std::string, Told, std::less<>>;

  std::optional<Told> told(std::string_view label) const;
  /// A page that starts listening again (a reload) is told its state at the next evaluation.
  void forget(std::string_view label);
  /// Every placement makes new windows with new labels.
  void forget_all();
  /// Runs `decide` with the told map locked, so evaluations from different threads do not
  /// interleave their decisions.
  void with_told(const std::function<void(ToldMap&)>& decide);

  /// Set while the computer sleeps, the session is locked or the display is off.
  std::atomic<bool> asleep{false};

 private:
  mutable std::mutex told_lock_;
  ToldMap told_;
};

}  // namespace lumeira::pause
