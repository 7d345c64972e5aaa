#include "platform/linux/display_watch.hpp"

#include <gtest/gtest.h>

namespace {

using lumeira::platform::is_wayland_connection_lost;

TEST(DisplayWatch, KnowsGdksLastWordsOnALostWaylandConnection) {
  for (const char* text :
       {"Error 32 (Broken pipe) dispatching to Wayland display.",
        "Error 71 (Protocol error) dispatching to Wayland display.",
        "Error reading events from display: Connection reset by peer",
        "Error flushing display: Broken pipe", "Lost connection to Wayland compositor."})
    EXPECT_TRUE(is_wayland_connection_lost(text)) << text;
  // Other messages of the domain pass unnoticed.
  for (const char* text :
       {"", "Error 71 (Protocol error)", "Lost connection to Wayland compositor",
        "Error reading events", "dispatching to Wayland display.", "Unable to load cursor theme"})
    EXPECT_FALSE(is_wayland_connection_lost(text)) << text;
}

}  // namespace
