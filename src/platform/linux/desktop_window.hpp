#pragma once
// The desktop layer. On X11: an override-redirect window covering its monitor, which we keep
// beneath every other window ourselves; the window manager never frames it (a frame would
// take the desktop's clicks), so it shows on every workspace and never takes the focus. It
// keeps the desktop type and hints for compositors: xfdesktop and pcmanfm start beside it,
// and nemo-desktop, which refuses to start beside a desktop window, looks for one only among
// the window manager's clients, where an override-redirect window never is. Under a
// Wayland compositor with the layer-shell protocol: a surface in the background layer
// anchored to its output. Either way pointer input passes through to the desktop beneath.

#include <optional>
#include <string>

#include "wallpaper/desktop.hpp"

typedef struct _GdkDisplay GdkDisplay;
typedef struct _GtkWindow GtkWindow;

namespace lumeira::platform {

/// The layer the display offers for sky windows: the X11 desktop layer ("desktop"), the
/// layer-shell background layer ("background"), or none (a Wayland compositor without
/// layer-shell, or gtk-layer-shell not installed).
std::optional<wallpaper::LayerInfo> find_desktop_layer(GdkDisplay* display);

/// Readies a new window, before it is realised, to live in the desktop layer: the window
/// type, no decorations, no focus, every workspace, below the rest, off the taskbar and pager
/// (hints only, on X11, where the window manager never sees the window).
void prepare_desktop_window(GtkWindow* window);

/// Moves and sizes the window over the screen (physical pixels; the `index`th monitor) and
/// shows it; on X11 out of the window manager's hands, beneath every other window, and kept
/// there from then on. Answers the X server's description of the error when that fails.
std::optional<std::string> attach_desktop_window(GtkWindow* window, std::size_t index,
                                                 const wallpaper::ScreenInfo& screen);

/// Hides the window on purpose.
void hide_desktop_window(GtkWindow* window);
/// Shows a window hidden on purpose again; it takes no focus.
void show_desktop_window(GtkWindow* window);

/// Shown, hidden by us, or unmapped by someone else (asked of the X server).
wallpaper::SkyState desktop_window_state(GtkWindow* window);

}  // namespace lumeira::platform
