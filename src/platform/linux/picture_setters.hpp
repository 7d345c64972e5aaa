#pragma once
// Each desktop's own picture settings, read and written through the desktop's own interface:
// GSettings for GNOME, Cinnamon and MATE, xfconf (on the session bus) for Xfce, the
// pcmanfm and pcmanfm-qt commands for LXDE and LXQt, and Plasma's scripting interface (on
// the session bus) for KDE. Called on the user-interface thread; commands and bus calls are
// bounded, so a hung desktop program costs a few seconds at most.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wallpaper/picture.hpp"

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GdkDisplay GdkDisplay;

namespace lumeira::platform {

/// One monitor's picture.
struct MonitorPicture {
  /// The output's connector name as the X server or compositor calls it ("DUMMY0", "HDMI-1").
  std::string output;
  /// Its rectangle in physical pixels (Plasma and xfdesktop address screens by it too).
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  std::filesystem::path file;
};

/// What to show: per monitor, or one picture spanning them all (see picture_layout).
struct PictureOrder {
  wallpaper::PictureLayout layout = wallpaper::PictureLayout::spanned;
  std::vector<MonitorPicture> monitors;  // per_monitor: one each, in the shell's order
  std::filesystem::path spanned;         // spanned: the whole desktop in one picture
  std::size_t monitor_count = 1;         // spanned: how many monitors it covers
};

class PictureSetter {
 public:
  virtual ~PictureSetter() = default;
  /// The settings that make up the desktop's picture now, every key `show` may change (for
  /// Xfce, each monitor's and workspace's properties that exist). None, with `error`
  /// saying why, when they cannot be read (no such schema, a missing xfconf channel, no
  /// Plasma on the bus).
  virtual std::optional<wallpaper::PictureValues> read(std::string& error) = 0;
  /// Why the picture cannot be changed (a read-only GSettings key, a locked xfconf
  /// property), or none when it can. Asked before the first change.
  virtual std::optional<std::string> locked() = 0;
  /// Makes the desktop show our picture(s). An error text when the desktop refused.
  virtual std::optional<std::string> show(const PictureOrder& order) = 0;
  /// Writes recorded values back exactly (a value recorded as unset is reset). An error text
  /// when some could not be written; the rest are still written.
  virtual std::optional<std::string> restore(const wallpaper::PictureValues& values) = 0;
  /// The picture files the values name, as plain paths (file:// URIs decoded), so that ours
  /// can be told from the user's.
  virtual std::vector<std::string> files_named(const wallpaper::PictureValues& values) const = 0;
};

struct PictureSetterOptions {
  std::function<void(std::string_view)> log;
  /// The session bus (xfconf, Plasma); none: the default session bus.
  GDBusConnection* bus = nullptr;
  /// The bound on each command and bus call.
  int timeout_ms = 5000;
  /// Where pcmanfm keeps its configuration ($XDG_CONFIG_HOME, else ~/.config).
  std::optional<std::filesystem::path> config_home;
  /// How many workspaces the desktop has (Xfce keeps a picture per workspace).
  std::function<int()> workspaces;
};

/// The setter for a desktop; none for PictureDesktop::none.
std::unique_ptr<PictureSetter> make_picture_setter(wallpaper::PictureDesktop desktop,
                                                   PictureSetterOptions options);

}  // namespace lumeira::platform

namespace lumeira::platform {

/// How many workspaces the window manager keeps (_NET_NUMBER_OF_DESKTOPS on X11); 1 when
/// it does not say.
int desktop_workspaces(GdkDisplay* display);

}  // namespace lumeira::platform
