#include "platform/linux/x_errors.hpp"

#include <X11/Xlib.h>

#include <atomic>
#include <mutex>

namespace lumeira::platform {

namespace {

XErrorHandler gdk_handler = nullptr;

int pass_over(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow || error->error_code == BadDrawable) return 0;
  return gdk_handler ? gdk_handler(display, error) : 0;
}

}  // namespace

void pass_over_vanished_windows() {
  static std::once_flag installed;
  std::call_once(installed, [] { gdk_handler = XSetErrorHandler(pass_over); });
}

}  // namespace lumeira::platform
