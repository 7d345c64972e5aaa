#pragma once
// The setters behind make_picture_setter, one per desktop interface.

#include <memory>

#include "platform/linux/picture_setters.hpp"

namespace lumeira::platform {

/// Xfce: xfdesktop's properties in the xfconf channel xfce4-desktop, over the session bus.
std::unique_ptr<PictureSetter> make_xfconf_setter(PictureSetterOptions options);

}  // namespace lumeira::platform
