#pragma once
// The setters behind make_picture_setter, one per desktop interface, and the pure parts of the
// pcmanfm setter that its tests check without the program.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/picture_setters.hpp"
#include "wallpaper/picture.hpp"

namespace lumeira::platform {

/// GNOME, Cinnamon or MATE through GSettings; none for any other desktop.
std::unique_ptr<PictureSetter> make_gsettings_setter(wallpaper::PictureDesktop desktop,
                                                     PictureSetterOptions options);

/// Plasma through its desktop scripting interface on the session bus, a picture per screen.
std::unique_ptr<PictureSetter> make_plasma_setter(PictureSetterOptions options);


/// Xfce: xfdesktop's properties in the xfconf channel xfce4-desktop, over the session bus.
std::unique_ptr<PictureSetter> make_xfconf_setter(PictureSetterOptions options);

/// LXDE (pcmanfm) or, with `qt`, LXQt (pcmanfm-qt): the running desktop program's command
/// line options, its settings file read back.
std::unique_ptr<PictureSetter> make_pcmanfm_setter(bool qt, PictureSetterOptions options);

/// The command that hands the running pcmanfm (or pcmanfm-qt) a picture, a mode, or both.
std::vector<std::string> pcmanfm_command(bool qt, const std::optional<std::string>& file,
                                         const std::optional<std::string>& mode);

/// The wallpaper mode that shows a picture made for `monitors` monitors exactly.
std::string pcmanfm_mode(bool qt, std::size_t monitors);

/// The configuration profile a pcmanfm command line names; "default" when it names none.
std::string pcmanfm_profile(const std::vector<std::string>& command_line);

/// The picture and mode a pcmanfm desktop settings file (desktop-items-<n>.conf) or a
/// pcmanfm-qt settings.conf holds, keyed by the file's own key names; none, with `error`,
/// when the file cannot be read.
std::optional<wallpaper::PictureValues> read_pcmanfm_settings(bool qt,
                                                              const std::filesystem::path& file,
                                                              std::string& error);

}  // namespace lumeira::platform
