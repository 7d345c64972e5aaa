#pragma once
// Two ways to put the sky behind the desktop icons. Where nothing else draws the desktop, the
// sky windows themselves lie in the desktop layer (the live layer). Where a desktop program
// or the compositor draws the desktop with its own picture, the sky is rendered off screen and
// handed to that desktop as its picture, through the desktop's own settings. The user's own
// picture settings are recorded first and put back whenever the sky goes away.
//
// Everything here is decisions on plain records; the platform reads and writes the desktop.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumeira::wallpaper {

enum class Way {
  live_layer,  // the sky windows in the desktop layer
  picture,     // the desktop's own picture, rendered from off-screen sky pages
  none,        // no way on this session
};

/// The desktops whose picture we know how to set.
enum class PictureDesktop {
  none,
  gnome,       // GSettings org.gnome.desktop.background (GNOME, Budgie, Unity, Pantheon)
  cinnamon,    // GSettings org.cinnamon.desktop.background
  mate,        // GSettings org.mate.background (caja draws it)
  xfce,        // xfconf channel xfce4-desktop (xfdesktop draws it), per monitor and workspace
  pcmanfm,     // pcmanfm --set-wallpaper (LXDE)
  pcmanfm_qt,  // pcmanfm-qt --set-wallpaper (LXQt)
  kde,         // Plasma's scripting interface on the session bus, per screen
};

/// The desktop's name in log lines: "GNOME", "Xfce", ...
std::string_view desktop_word(PictureDesktop desktop);

/// What the session tells about itself, read by the platform.
struct SessionFacts {
  bool x11 = false;          // an X11 display; else Wayland
  bool layer_shell = false;  // a Wayland compositor offering the layer-shell protocol
  /// XDG_CURRENT_DESKTOP as set: names separated by colons ("ubuntu:GNOME").
  std::string current_desktop;
  /// The class (WM_CLASS, second part) of a desktop-type window owned by another program on
  /// X11: the desktop program drawing icons and picture ("Xfdesktop", "Pcmanfm", ...).
  std::optional<std::string> desktop_program;
};

struct WayChoice {
  Way way = Way::none;
  PictureDesktop desktop = PictureDesktop::none;
  /// The line the log shows for the choice.
  std::string log;
  bool operator==(const WayChoice&) const = default;
};

/// The way for this session; the same facts always give the same choice.
WayChoice choose_way(const SessionFacts& facts);

/// One picture per monitor, or one picture spanning the whole desktop.
enum class PictureLayout { per_monitor, spanned };
PictureLayout picture_layout(PictureDesktop desktop, std::size_t monitors);

/// How often a picture may change: a minute, or longer where the desktop program pays much
/// for each change (caja fades every new picture in for about a second).
std::chrono::seconds picture_interval(PictureDesktop desktop);

/// Whether to render and hand over a new picture now: never while every sky is hidden or
/// paused; at once for the first picture and after an event (a prayer, sunrise, sunset, a
/// new placement); else once the interval has passed since the last change.
struct PictureClock {
  std::optional<std::chrono::steady_clock::time_point> last_change;
  bool event_pending = true;
};
bool picture_due(const PictureClock& clock, std::chrono::steady_clock::time_point now,
                 std::chrono::seconds interval);

/// The desktop's picture settings: each key (a GSettings key, an xfconf property, a pcmanfm
/// option, a Plasma screen) with its value as GVariant text, or none where it is unset.
using PictureValues = std::map<std::string, std::optional<std::string>>;

/// The record of the user's own picture, kept in the data folder while the sky is the
/// desktop's picture.
struct PictureRecord {
  PictureDesktop desktop = PictureDesktop::none;
  PictureValues values;
  bool operator==(const PictureRecord&) const = default;
};

inline constexpr char PICTURE_RECORD_FILE[] = "desktop-picture.json";

std::string record_text(const PictureRecord& record);
/// None, with `error` saying why, for a record that is not one of ours or is damaged.
std::optional<PictureRecord> read_picture_record(std::string_view text, std::string& error);

/// Our picture files in the data folder: sky-picture-<monitor>-<a|b>.png, alternating, so that a
/// desktop which compares names sees each change. `monitor` is "all" for a spanned picture.
std::string picture_file_name(std::string_view monitor, bool second);
/// Whether a file path (or file:// URI) names one of our picture files.
bool is_our_picture(std::string_view path_or_uri);

/// Whether the user set a picture of their own while the sky was the desktop's picture: a
/// picture named now that is neither ours nor one the record names.
bool user_set_picture(const std::vector<std::string>& named_now,
                      const std::vector<std::string>& named_in_record);

}  // namespace lumeira::wallpaper
