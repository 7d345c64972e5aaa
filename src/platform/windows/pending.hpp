#pragma once
// The parts of the session built apart: the adhan's sound (Media Foundation, sound.hpp), and
// the prayer notifications and the location, which are not built for Windows yet. Those two
// say so through the log or an error rather than pretending to work: the alerts log
// "notifications not scheduled", and "Use my current location" shows the error.

#include <functional>
#include <memory>
#include <string_view>

#include "adhan/notifier.hpp"
#include "adhan/sound.hpp"
#include "system/location.hpp"

namespace lumeira::platform::windows {

inline constexpr std::string_view NOT_YET = "not available on this build yet";

class LaterParts {
 public:
  LaterParts();
  ~LaterParts();
  adhan::Sound& sound();
  adhan::Notifier& notifier(std::function<void(std::string_view argument)> activate);
  system::Locator& locator();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace lumeira::platform::windows
