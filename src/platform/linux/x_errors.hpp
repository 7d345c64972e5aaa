#pragma once
// X errors about windows that are gone.
//
// Other programs destroy windows whenever they like: a sky window, a tray's socket while it
// re-embeds the icon, the active window the desktop watch follows. Until GTK reads of the
// end, what it still asks of or draws into such a window fails with BadWindow or BadDrawable,
// and GDK ends the program on any error no trap of its own caught. A wallpaper that runs for
// weeks must not end over a window that vanished, so those two errors are passed over; every
// other error still goes to GDK's handler. GDK puts its own handler back while one of its
// traps is pushed, so trapped errors keep reaching the code that asked for them.

namespace lumeira::platform {

/// Puts the handler in front of GDK's, once per process; call after GTK is initialised and
/// outside any GDK error trap. Idempotent.
void pass_over_vanished_windows();

}  // namespace lumeira::platform
