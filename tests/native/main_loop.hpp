#pragma once
// Running the default main loop in a test until something happens.

#include <glib.h>

#include <functional>

namespace lumeira::testing {

/// Runs the main loop until `done` or about `wait_ms` milliseconds of waiting. Events are
/// handled as they come; `done` is also looked at every 10 ms for what other threads do.
inline bool spin_until(const std::function<bool()>& done, int wait_ms = 20'000) {
  const gint64 end = g_get_monotonic_time() + gint64{wait_ms} * 1000;
  const guint tick = g_timeout_add(10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!done() && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(tick);
  return done();
}

}  // namespace lumeira::testing
