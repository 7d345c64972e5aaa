#include "platform/linux/desktop_window.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/linux/layer_shell.hpp"
#include "platform/linux/monitors.hpp"
#include "platform/linux/x_errors.hpp"

namespace lumeira::platform {

namespace {

// Set while the window is hidden on purpose, so the sky watch does not take it for lost.
constexpr char HIDDEN_BY_US[] = "lumeira-hidden-by-us";
// Set on the X11 sky windows, which no window manager stacks: we keep them at the bottom.
constexpr char KEPT_AT_BOTTOM[] = "lumeira-kept-at-bottom";
// The display's StackingWatch.
constexpr char STACKING_WATCH[] = "lumeira-stacking-watch";
// How long after a change of the root's stacking the sky windows are looked at: the changes
// of a burst (a window dragged, a window manager restacking many) are answered once, and a
// program that also insists on the bottom cannot make us restack more often than this.
constexpr guint STACKING_CHECK_DELAY_MS = 100;

struct RegionFree {
  void operator()(cairo_region_t* region) const { cairo_region_destroy(region); }
};

std::string x_error_text(GdkDisplay* display, int code) {
  char text[256] = {};
  XGetErrorText(GDK_DISPLAY_XDISPLAY(display), code, text, sizeof text);
  return text[0] ? std::string(text) : "X error " + std::to_string(code);
}

struct XFreeList {
  void operator()(Window* list) const { XFree(list); }
};

/// The X11 sky windows of this display that exist now.
std::vector<Window> kept_at_bottom(GdkDisplay* display) {
  std::vector<Window> found;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item; item = item->next) {
    GtkWidget* widget = GTK_WIDGET(item->data);
    if (!g_object_get_data(G_OBJECT(widget), KEPT_AT_BOTTOM)) continue;
    if (gtk_widget_get_display(widget) != display) continue;
    GdkWindow* surface = gtk_widget_get_window(widget);
    if (surface && !gdk_window_is_destroyed(surface)) found.push_back(GDK_WINDOW_XID(surface));
  }
  g_list_free(toplevels);
  return found;
}

/// Lowers the sky windows again when another window lies beneath one of them: the root's
/// children come from XQueryTree bottom first. Unmapped windows count too, since mapping one
/// later does not restack it.
void keep_sky_windows_at_bottom(GdkDisplay* display) {
  const std::vector<Window> ours = kept_at_bottom(display);
  if (ours.empty()) return;
  const auto is_ours = [&ours](Window window) {
    return std::find(ours.begin(), ours.end(), window) != ours.end();
  };
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  gdk_x11_display_error_trap_push(display);
  Window root = 0;
  Window parent = 0;
  Window* list = nullptr;
  unsigned int count = 0;
  if (XQueryTree(xdisplay, XDefaultRootWindow(xdisplay), &root, &parent, &list, &count) != 0) {
    const std::unique_ptr<Window, XFreeList> children(list);
    const Window* begin = list;
    const Window* end = list + count;
    const Window* first_other = std::find_if_not(begin, end, is_ours);
    if (std::any_of(first_other, end, is_ours)) {
      for (const Window window : ours) XLowerWindow(xdisplay, window);
    }
  }
  gdk_x11_display_error_trap_pop_ignored(display);
}

GdkFilterReturn on_root_event(GdkXEvent* native, GdkEvent* event, gpointer data);

/// Follows the root's stacking for one display: installed with its first sky window, it
/// goes with the display.
struct StackingWatch {
  GdkDisplay* display = nullptr;
  guint queued = 0;

  explicit StackingWatch(GdkDisplay* watched) : display(watched) {
    // Through GDK's own mask for the root, so that GDK keeps our bit when it selects events
    // on the root again.
    GdkWindow* root = gdk_screen_get_root_window(gdk_display_get_default_screen(display));
    gdk_window_set_events(
        root, static_cast<GdkEventMask>(gdk_window_get_events(root) | GDK_SUBSTRUCTURE_MASK));
    gdk_window_add_filter(nullptr, on_root_event, this);
  }
  ~StackingWatch() {
    gdk_window_remove_filter(nullptr, on_root_event, this);
    if (queued != 0) g_source_remove(queued);
  }
  StackingWatch(const StackingWatch&) = delete;
  StackingWatch& operator=(const StackingWatch&) = delete;

  void queue_check() {
    if (queued != 0) return;
    queued = g_timeout_add(STACKING_CHECK_DELAY_MS, on_check, this);
  }

  static gboolean on_check(gpointer data) {
    auto* self = static_cast<StackingWatch*>(data);
    self->queued = 0;
    keep_sky_windows_at_bottom(self->display);
    return G_SOURCE_REMOVE;
  }
};

// Only another client's XLowerWindow on an override-redirect window, or a window manager
// restacking its own frames, can put a window beneath ours: both come as ConfigureNotify
// (which also tells plain moves and resizes, answered by a cheap look) or CirculateNotify.
// Our own lowering comes back too, and finds everything in place.
GdkFilterReturn on_root_event(GdkXEvent* native, GdkEvent*, gpointer data) {
  auto* watch = static_cast<StackingWatch*>(data);
  const auto* event = static_cast<const XEvent*>(native);
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(watch->display);
  if (event->xany.display != xdisplay) return GDK_FILTER_CONTINUE;
  const Window root = XDefaultRootWindow(xdisplay);
  const bool restacked = (event->type == ConfigureNotify && event->xconfigure.event == root &&
                          event->xconfigure.window != root) ||
                         (event->type == CirculateNotify && event->xcirculate.event == root);
  if (restacked) watch->queue_check();
  return GDK_FILTER_CONTINUE;
}

void watch_root_stacking(GdkDisplay* display) {
  if (g_object_get_data(G_OBJECT(display), STACKING_WATCH)) return;
  auto watch = std::make_unique<StackingWatch>(display);
  g_object_set_data_full(G_OBJECT(display), STACKING_WATCH, watch.release(),
                         [](gpointer data) { delete static_cast<StackingWatch*>(data); });
}

/// Takes the window out of the window manager's hands: a managed desktop window gets a frame
/// as large as the screen that takes the clicks meant for the root window (openbox's and
/// xfwm4's root menus never open). Before the window is first mapped.
void bypass_window_manager(GtkWindow* window, GdkWindow* surface) {
  gdk_window_set_override_redirect(surface, TRUE);
  g_object_set_data(G_OBJECT(window), KEPT_AT_BOTTOM, GINT_TO_POINTER(1));
  watch_root_stacking(gdk_window_get_display(surface));
}

// GTK raises a window it maps (gdk_window_show), which nothing undoes for an
// override-redirect one: it goes under everything straight after, in the same request buffer.
void lower_after_show(GtkWindow* window) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  if (!surface || !g_object_get_data(G_OBJECT(window), KEPT_AT_BOTTOM)) return;
  GdkDisplay* display = gdk_window_get_display(surface);
  gdk_x11_display_error_trap_push(display);
  XLowerWindow(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(surface));
  gdk_x11_display_error_trap_pop_ignored(display);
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

  // Another program may destroy a sky window at any moment (the sky watch places it again).
  // Before the trap: the error handler is not to be changed while one is pushed.
  pass_over_vanished_windows();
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
  if (surface && !gtk_widget_get_mapped(GTK_WIDGET(window))) {
    bypass_window_manager(window, surface);
  }
  let_input_through(window);
  gtk_widget_show(GTK_WIDGET(window));
  lower_after_show(window);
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
  lower_after_show(window);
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
