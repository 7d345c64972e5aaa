#pragma once
// The background layer of Wayland compositors that offer the layer-shell protocol, through
// gtk-layer-shell when it is installed. The library is looked up when first needed, so the
// application neither links against it nor needs it on X11.

typedef struct _GdkDisplay GdkDisplay;
typedef struct _GdkMonitor GdkMonitor;
typedef struct _GtkWindow GtkWindow;

namespace lumeira::platform::layer_shell {

/// Whether the display is a Wayland one whose compositor offers layer-shell, and
/// gtk-layer-shell could be loaded.
bool available(GdkDisplay* display);

/// Before the window is realised: makes it a background-layer surface anchored to all four
/// edges, ignoring other surfaces' exclusive zones, never taking the keyboard.
void make_background(GtkWindow* window);

/// Before the window is realised: makes it an overlay-layer surface, above windows and
/// panels, that takes the keyboard when the compositor offers it (on demand: a click
/// elsewhere takes it away again), as a panel's pop-up.
void make_pop_up(GtkWindow* window);

/// Where a pop-up surface sits on its monitor: against the nearer of the left and right
/// edges and the nearer of the top and bottom ones, at these distances in logical pixels.
/// The compositor keeps it clear of panels that reserve their edge.
struct Corner {
  bool right = true;
  bool bottom = true;
  int horizontal_margin = 0;
  int vertical_margin = 0;
};
void set_corner(GtkWindow* window, GdkMonitor* monitor, const Corner& corner);

/// Puts the surface on this monitor.
void set_monitor(GtkWindow* window, GdkMonitor* monitor);

/// Whether the window was made a layer-shell surface.
bool is_layer_window(GtkWindow* window);

}  // namespace lumeira::platform::layer_shell
