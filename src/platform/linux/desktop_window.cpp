#include "platform/linux/desktop_window.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <memory>

#include "platform/linux/layer_shell.hpp"
#include "platform/linux/monitors.hpp"

namespace lumeira::platform {

namespace {

// Set while the window is hidden on purpose, so the sky watch does not take it for lost.
constexpr char HIDDEN_BY_US[] = "lumeira-hidden-by-us";

struct RegionFree {
  void operator()(cairo_region_t* region) const { cairo_region_destroy(region); }
};

std::string x_error_text(GdkDisplay* display, int code) {
  char text[256] = {};
  XGetErrorText(GDK_DISPLAY_XDISPLAY(display), code, text, sizeof text);
  return text[0] ? std::string(text) : "X error " + std::to_string(code);
}

}  // namespace

std::optional<wallpaper::LayerInfo> find_desktop_layer(GdkDisplay* display) {
  if (!display) return std::nullopt;
  // The root window is the desktop windows' parent; X has no right-to-left layout for it,
  // nor has an output for layer surfaces.
  if (GDK_IS_X11_DISPLAY(display)) return wallpaper::LayerInfo{"desktop", false};
  if (layer_shell::available(display)) return wallpaper::LayerInfo{"background", false};
  return std::nullopt;
}

void prepare_desktop_window(GtkWindow* window) {
  if (layer_shell::available(gtk_widget_get_display(GTK_WIDGET(window)))) {
    layer_shell::make_background(window);
  }
  gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DESKTOP);
  gtk_window_set_decorated(window, FALSE);
  gtk_window_set_resizable(window, FALSE);
  gtk_window_set_skip_taskbar_hint(window, TRUE);
  gtk_window_set_skip_pager_hint(window, TRUE);
  gtk_window_set_accept_focus(window, FALSE);
  gtk_window_set_focus_on_map(window, FALSE);
  gtk_window_set_keep_below(window, TRUE);
  gtk_window_stick(window);
}

namespace {

// Pointer input falls through to the desktop beneath (its menu, its icons), as it does on a
// desktop picture, and never makes the sky the active window.
void let_input_through(GtkWindow* window) {
  if (GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window))) {
    std::unique_ptr<cairo_region_t, RegionFree> nothing(cairo_region_create());
    gdk_window_input_shape_combine_region(surface, nothing.get(), 0, 0);
  }
}

std::optional<std::string> attach_layer_window(GtkWindow* window, std::size_t index,
                                               const wallpaper::ScreenInfo& screen) {
  // By index: GDK can report two outputs at the same place (an output added while running
  // shows at 0,0 on some compositors), and the surface must still go to its own output.
  GdkMonitor* monitor = monitor_at(gtk_widget_get_display(GTK_WIDGET(window)), index, screen);
  if (!monitor) return std::string("the monitor is gone");
  g_object_set_data(G_OBJECT(window), HIDDEN_BY_US, nullptr);
  layer_shell::set_monitor(window, monitor);
  gtk_widget_realize(GTK_WIDGET(window));
  if (!gtk_widget_get_window(GTK_WIDGET(window))) {
    return std::string("the window could not be realised");
  }
  let_input_through(window);
  gtk_widget_show(GTK_WIDGET(window));
  return std::nullopt;
}

}  // namespace

std::optional<std::string> attach_desktop_window(GtkWindow* window, std::size_t index,
                                                 const wallpaper::ScreenInfo& screen) {
  if (layer_shell::is_layer_window(window)) return attach_layer_window(window, index, screen);
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  if (!GDK_IS_X11_DISPLAY(display)) return std::string("no desktop layer on this display");
  // GTK sizes windows in application pixels: physical pixels over the whole scale factor.
  const int scale = std::max(1, static_cast<int>(screen.scale));
  const int x = screen.x / scale;
  const int y = screen.y / scale;
  const int width = std::max(1, static_cast<int>(screen.width) / scale);
  const int height = std::max(1, static_cast<int>(screen.height) / scale);

  gdk_x11_display_error_trap_push(display);
  g_object_set_data(G_OBJECT(window), HIDDEN_BY_US, nullptr);
  GdkGeometry exact{};
  exact.min_width = exact.max_width = width;
  exact.min_height = exact.max_height = height;
  gtk_window_set_geometry_hints(
      window, nullptr, &exact,
      static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE | GDK_HINT_USER_POS |
                                  GDK_HINT_USER_SIZE));
  gtk_window_set_default_size(window, width, height);
  gtk_window_resize(window, width, height);
  gtk_window_move(window, x, y);
  gtk_widget_realize(GTK_WIDGET(window));
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  let_input_through(window);
  gtk_widget_show(GTK_WIDGET(window));
  gdk_display_sync(display);
  const int code = gdk_x11_display_error_trap_pop(display);
  if (!surface) return std::string("the window could not be realised");
  if (code != 0) return x_error_text(display, code);
  return std::nullopt;
}

void hide_desktop_window(GtkWindow* window) {
  g_object_set_data(G_OBJECT(window), HIDDEN_BY_US, GINT_TO_POINTER(1));
  gtk_widget_hide(GTK_WIDGET(window));
}

void show_desktop_window(GtkWindow* window) {
  g_object_set_data(G_OBJECT(window), HIDDEN_BY_US, nullptr);
  gtk_window_set_focus_on_map(window, FALSE);
  gtk_widget_show(GTK_WIDGET(window));
}

wallpaper::SkyState desktop_window_state(GtkWindow* window) {
  if (g_object_get_data(G_OBJECT(window), HIDDEN_BY_US)) return wallpaper::SkyState::hidden_by_us;
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  if (!surface || gdk_window_is_destroyed(surface)) return wallpaper::SkyState::gone;
  if (!GDK_IS_X11_WINDOW(surface)) {
    return gtk_widget_get_mapped(GTK_WIDGET(window)) ? wallpaper::SkyState::shown
                                                     : wallpaper::SkyState::unmapped;
  }
  // Ask the server itself: a window unmapped or minimised by another client still looks
  // mapped to GTK until the event arrives, and GTK never maps it back on its own.
  GdkDisplay* display = gdk_window_get_display(surface);
  XWindowAttributes attributes{};
  gdk_x11_display_error_trap_push(display);
  const Status got =
      XGetWindowAttributes(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(surface), &attributes);
  if (gdk_x11_display_error_trap_pop(display) != 0 || got == 0) return wallpaper::SkyState::gone;
  return attributes.map_state == IsViewable ? wallpaper::SkyState::shown
                                            : wallpaper::SkyState::unmapped;
}

}  // namespace lumeira::platform
