#pragma once
// The setter for each way a desktop keeps its picture settings, one file each; the
// dispatcher (make_picture_setter) picks among them by desktop.

#include <memory>

#include "platform/linux/picture_setters.hpp"
#include "wallpaper/picture.hpp"

namespace lumeira::platform {

/// GNOME, Cinnamon or MATE through GSettings; none for any other desktop.
std::unique_ptr<PictureSetter> make_gsettings_setter(wallpaper::PictureDesktop desktop,
                                                     PictureSetterOptions options);

/// Plasma through its desktop scripting interface on the session bus, a picture per screen.
std::unique_ptr<PictureSetter> make_plasma_setter(PictureSetterOptions options);

// The xfconf and pcmanfm setters are declared here too.

}  // namespace lumeira::platform
