#pragma once
// The computer's position on Windows: the Windows location service through the Windows
// Runtime's geolocator, after asking it for this application's access.

#include <chrono>

#include "system/location.hpp"

namespace lumeira::platform::windows {

class Geolocator final : public system::Locator {
 public:
  /// `limit` bounds each wait: for the access answer (the permission prompt included) and for
  /// the position.
  explicit Geolocator(std::chrono::milliseconds limit = std::chrono::seconds(30)) : limit_(limit) {}
  system::Located locate() override;

 private:
  std::chrono::milliseconds limit_;
};

}  // namespace lumeira::platform::windows
