#include "platform/linux/picture_setters.hpp"

#include "platform/linux/picture_setters_impl.hpp"

#include <X11/Xatom.h>
#include <gdk/gdkx.h>

namespace lumeira::platform {

std::unique_ptr<PictureSetter> make_picture_setter(wallpaper::PictureDesktop desktop,
                                                   PictureSetterOptions options) {
  using wallpaper::PictureDesktop;
  switch (desktop) {
    case PictureDesktop::gnome:
    case PictureDesktop::cinnamon:
    case PictureDesktop::mate:
      return make_gsettings_setter(desktop, std::move(options));
    case PictureDesktop::kde:
      return make_plasma_setter(std::move(options));
    case PictureDesktop::xfce:
      return make_xfconf_setter(std::move(options));
    case PictureDesktop::pcmanfm:
      return make_pcmanfm_setter(false, std::move(options));
    case PictureDesktop::pcmanfm_qt:
      return make_pcmanfm_setter(true, std::move(options));
    case PictureDesktop::none:
      break;
  }
  return nullptr;
}

int desktop_workspaces(GdkDisplay* display) {
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return 1;
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  gdk_x11_display_error_trap_push(display);
  const int status = XGetWindowProperty(x, DefaultRootWindow(x),
                                        XInternAtom(x, "_NET_NUMBER_OF_DESKTOPS", False), 0, 1,
                                        False, XA_CARDINAL, &type, &format, &count, &after, &data);
  gdk_x11_display_error_trap_pop_ignored(display);
  int workspaces = 1;
  if (status == Success && data != nullptr && type == XA_CARDINAL && format == 32 && count == 1) {
    workspaces = static_cast<int>(*reinterpret_cast<unsigned long*>(data));
  }
  if (data != nullptr) XFree(data);
  // A window manager's count beyond reason is not followed into thousands of properties.
  return workspaces < 1 ? 1 : (workspaces > 64 ? 64 : workspaces);
}

}  // namespace lumeira::platform
