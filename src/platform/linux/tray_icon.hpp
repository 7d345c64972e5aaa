#pragma once
// The tray icon on Linux. A StatusNotifierItem over GDBus, with its menu served by
// libdbusmenu-glib, whenever a StatusNotifierWatcher is on the session bus; otherwise a
// GtkStatusIcon, which XEmbed system trays show. The icon moves between the two as watchers
// come and go (a panel restarting), and says in the log when neither kind of host shows it.
//
// libdbusmenu-glib serves its menu on GIO's shared session-bus connection only, and hosts look
// for the menu at the item's bus name, so the item is served on that same connection.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tray/tray.hpp"

namespace lumeira::platform {

struct TrayIconOptions {
  /// One line to the application log.
  std::function<void(std::string_view)> log;
  /// Where the built pictures are: tray-dark-<n>.png and tray-light-<n>.png.
  std::filesystem::path icon_folder;
  /// The session bus, for tests. It replaces DBUS_SESSION_BUS_ADDRESS, since the menu can only
  /// be served on the process's shared session-bus connection. None: the environment's.
  std::optional<std::string> session_bus_address;
  /// True: the white picture, for a dark panel.
  bool dark_panel = false;
};

/// Makes the icon (tooltip "Lumeira", no menu until set_menu). Never fails: without any tray
/// host it logs why there is no icon and keeps watching for hosts. Call on the user-interface
/// thread, after GTK is initialised; the handlers are called there.
std::shared_ptr<tray::TrayIcon> make_tray_icon(tray::IconHandlers handlers,
                                               TrayIconOptions options);

/// The desktop's dark preference, for the picture's variant: the XDG desktop portal's
/// org.freedesktop.appearance color-scheme when a portal answers within about 300 ms and has a
/// preference (1 dark, 2 light), else GTK's gtk-application-prefer-dark-theme or a theme name
/// ending in "-dark". Asks the environment's session bus; blocks at most about 300 ms.
bool desktop_prefers_dark();

}  // namespace lumeira::platform
