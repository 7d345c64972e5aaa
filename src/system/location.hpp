#pragma once
// The computer's current position, from whatever location service the platform has, so
// that the user can pick the nearest city. A position is personal: it is handed to the
// page that asked and never written anywhere.

#include <cmath>
#include <string>
#include <string_view>
#include <variant>

namespace lumeira::system {

/// Degrees, north and east positive.
struct Position {
  double latitude = 0;
  double longitude = 0;
};

/// The error text that means the user or the system does not let this application use
/// location; the pages tell it apart from every other failure.
inline constexpr std::string_view LOCATION_DENIED = "denied";

/// A position, or the error text.
using Located = std::variant<Position, std::string>;

/// A place on Earth: what a service reports outside this is an error, never a result.
inline bool on_earth(const Position& p) {
  return std::isfinite(p.latitude) && std::isfinite(p.longitude) && std::abs(p.latitude) <= 90 &&
         std::abs(p.longitude) <= 180;
}

class Locator {
 public:
  virtual ~Locator() = default;
  /// Asks the service for the position, waiting for it (and for the user's permission, when
  /// the service asks) for a bounded time. Answers a position on Earth, LOCATION_DENIED, or
  /// the system's error text. Callable from any thread but the user-interface thread, and
  /// from several at once.
  virtual Located locate() = 0;
};

}  // namespace lumeira::system
