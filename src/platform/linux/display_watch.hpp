#pragma once
// A line in lumeira.log when the display goes away. GDK ends the process with code 1 as soon
// as it loses its display and says why on standard error at most, which nobody reads for a
// program the session started; the log keeps the reason.

#include <string_view>

namespace lumeira::platform {

/// Once, right after GTK has opened the display: logs "display lost: ..." when the
/// connection to it is lost, then leaves GDK to end the process as it always does.
void watch_display_loss();

/// Whether a message of GDK's Wayland backend is one it gives just before it ends the
/// process for a lost connection to the compositor.
bool is_wayland_connection_lost(std::string_view message);

}  // namespace lumeira::platform
