#include "platform/linux/layer_shell.hpp"

#include <dlfcn.h>
#include <gdk/gdk.h>
#include <gtk/gtk.h>

#include <initializer_list>

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace lumeira::platform::layer_shell {

namespace {

// From gtk-layer-shell's gtk-layer-shell.h (0.6 and later), whose ABI is stable.
enum Layer { LAYER_BACKGROUND = 0, LAYER_OVERLAY = 3 };
enum Edge { EDGE_LEFT = 0, EDGE_RIGHT, EDGE_TOP, EDGE_BOTTOM };
enum KeyboardMode { KEYBOARD_ON_DEMAND = 2 };

struct Library {
  gboolean (*is_supported)();
  void (*init_for_window)(GtkWindow*);
  gboolean (*is_layer_window)(GtkWindow*);
  void (*set_namespace)(GtkWindow*, const char*);
  void (*set_layer)(GtkWindow*, int);
  void (*set_monitor)(GtkWindow*, GdkMonitor*);
  void (*set_anchor)(GtkWindow*, int, gboolean);
  void (*set_exclusive_zone)(GtkWindow*, int);
  void (*set_keyboard_interactivity)(GtkWindow*, gboolean);
  void (*set_margin)(GtkWindow*, int, int);
  // 0.6 and later; without it the keyboard can only be taken exclusively.
  void (*set_keyboard_mode)(GtkWindow*, int) = nullptr;
  bool loaded = false;
};

template <class F>
bool find(void* handle, const char* name, F& slot) {
  slot = reinterpret_cast<F>(dlsym(handle, name));
  return slot != nullptr;
}

const Library& library() {
  static const Library found = [] {
    Library lib{};
    void* handle = dlopen("libgtk-layer-shell.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return lib;
    lib.loaded =
        find(handle, "gtk_layer_is_supported", lib.is_supported) &&
        find(handle, "gtk_layer_init_for_window", lib.init_for_window) &&
        find(handle, "gtk_layer_is_layer_window", lib.is_layer_window) &&
        find(handle, "gtk_layer_set_namespace", lib.set_namespace) &&
        find(handle, "gtk_layer_set_layer", lib.set_layer) &&
        find(handle, "gtk_layer_set_monitor", lib.set_monitor) &&
        find(handle, "gtk_layer_set_anchor", lib.set_anchor) &&
        find(handle, "gtk_layer_set_exclusive_zone", lib.set_exclusive_zone) &&
        find(handle, "gtk_layer_set_keyboard_interactivity", lib.set_keyboard_interactivity) &&
        find(handle, "gtk_layer_set_margin", lib.set_margin);
    if (lib.loaded) find(handle, "gtk_layer_set_keyboard_mode", lib.set_keyboard_mode);
    return lib;
  }();
  return found;
}

}  // namespace

bool available(GdkDisplay* display) {
#ifdef GDK_WINDOWING_WAYLAND
  if (!display || !GDK_IS_WAYLAND_DISPLAY(display)) return false;
  const auto& lib = library();
  return lib.loaded && lib.is_supported();
#else
  (void)display;
  return false;
#endif
}

void make_background(GtkWindow* window) {
  const auto& lib = library();
  if (!lib.loaded) return;
  lib.init_for_window(window);
  lib.set_namespace(window, "lumeira-sky");
  lib.set_layer(window, LAYER_BACKGROUND);
  for (const int edge : {EDGE_LEFT, EDGE_RIGHT, EDGE_TOP, EDGE_BOTTOM}) {
    lib.set_anchor(window, edge, TRUE);
  }
  // -1: cover the whole output, panels' reserved zones included, like a desktop picture.
  lib.set_exclusive_zone(window, -1);
  lib.set_keyboard_interactivity(window, FALSE);
}

void make_pop_up(GtkWindow* window) {
  const auto& lib = library();
  if (!lib.loaded) return;
  lib.init_for_window(window);
  lib.set_namespace(window, "lumeira-flyout");
  lib.set_layer(window, LAYER_OVERLAY);
  // Exclusive would keep the keyboard from every other window while the pop-up shows, so a
  // click elsewhere could never take the focus that closes it.
  if (lib.set_keyboard_mode) {
    lib.set_keyboard_mode(window, KEYBOARD_ON_DEMAND);
  } else {
    lib.set_keyboard_interactivity(window, TRUE);
  }
  set_corner(window, nullptr, {});
}

void set_corner(GtkWindow* window, GdkMonitor* monitor, const Corner& corner) {
  const auto& lib = library();
  if (!lib.loaded) return;
  if (monitor != nullptr) lib.set_monitor(window, monitor);
  lib.set_anchor(window, EDGE_RIGHT, corner.right);
  lib.set_anchor(window, EDGE_LEFT, !corner.right);
  lib.set_anchor(window, EDGE_BOTTOM, corner.bottom);
  lib.set_anchor(window, EDGE_TOP, !corner.bottom);
  lib.set_margin(window, EDGE_RIGHT, corner.right ? corner.horizontal_margin : 0);
  lib.set_margin(window, EDGE_LEFT, corner.right ? 0 : corner.horizontal_margin);
  lib.set_margin(window, EDGE_BOTTOM, corner.bottom ? corner.vertical_margin : 0);
  lib.set_margin(window, EDGE_TOP, corner.bottom ? 0 : corner.vertical_margin);
}

void set_monitor(GtkWindow* window, GdkMonitor* monitor) {
  const auto& lib = library();
  if (lib.loaded) lib.set_monitor(window, monitor);
}

bool is_layer_window(GtkWindow* window) {
  const auto& lib = library();
  return lib.loaded && lib.is_layer_window(window);
}

}  // namespace lumeira::platform::layer_shell
