#include "platform/linux/display_watch.hpp"

#include <X11/Xlib.h>
#include <gdk/gdk.h>
#include <glib.h>

#include <string>

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include "log/log.hpp"

namespace lumeira::platform {
namespace {

std::string lost_line(std::string_view display_name) {
  return "display lost: the connection to " + std::string(display_name) + " was closed";
}

// Xlib calls its handler without user data, so the handler GDK installed waits here.
XIOErrorHandler gdk_io_error_handler = nullptr;

int on_x_io_error(Display* display) {
  log::line(lost_line(display != nullptr ? DisplayString(display) : "the X server"));
  // GDK's handler ends the process; without one, returning lets Xlib end it.
  return gdk_io_error_handler != nullptr ? gdk_io_error_handler(display) : 0;
}

// Written once before the writer is installed, read only by it.
std::string wayland_display_name;

std::string_view field_text(const GLogField& field) {
  const auto* text = static_cast<const char*>(field.value);
  if (text == nullptr) return {};
  return field.length < 0 ? std::string_view(text)
                          : std::string_view(text, static_cast<std::size_t>(field.length));
}

// GDK 3 reports a lost Wayland connection through the structured log API, which handlers set
// with g_log_set_handler never see: only the writer does. Everything goes on to GLib's own
// writer unchanged.
GLogWriterOutput write_log(GLogLevelFlags level, const GLogField* fields, gsize count,
                           gpointer user_data) {
  if ((level & G_LOG_LEVEL_MESSAGE) != 0) {
    std::string_view domain;
    std::string_view message;
    for (gsize i = 0; i < count; ++i) {
      const std::string_view key = fields[i].key;
      if (key == "GLIB_DOMAIN") domain = field_text(fields[i]);
      if (key == "MESSAGE") message = field_text(fields[i]);
    }
    if (domain == "Gdk" && is_wayland_connection_lost(message))
      log::line(lost_line(wayland_display_name));
  }
  return g_log_writer_default(level, fields, count, user_data);
}

}  // namespace

bool is_wayland_connection_lost(std::string_view message) {
  // The texts of gdk/wayland/gdkeventsource.c that are followed by _exit(1).
  return message.starts_with("Error flushing display: ") ||
         message.starts_with("Error reading events from display: ") ||
         message == "Lost connection to Wayland compositor." ||
         (message.starts_with("Error ") && message.ends_with(" dispatching to Wayland display."));
}

void watch_display_loss() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return;
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_DISPLAY(display)) {
    gdk_io_error_handler = XSetIOErrorHandler(on_x_io_error);
    return;
  }
#endif
#ifdef GDK_WINDOWING_WAYLAND
  if (GDK_IS_WAYLAND_DISPLAY(display)) {
    wayland_display_name = gdk_display_get_name(display);
    g_log_set_writer_func(write_log, nullptr, nullptr);
  }
#endif
}

}  // namespace lumeira::platform
