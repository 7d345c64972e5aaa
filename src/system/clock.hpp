#pragma once
// The wall clock, for the few decisions that compare with now. Decisions take the time as
// an argument; only the application's edges read the clock.

#include <chrono>
#include <cstdint>

namespace lumeira::system {

/// Milliseconds since the Unix epoch by the system clock.
inline std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace lumeira::system
