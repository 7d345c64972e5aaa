#pragma once
// Which program draws the desktop (its picture and icons) on X11. Desktop programs put up a
// window of type _NET_WM_WINDOW_TYPE_DESKTOP covering the screen, managed by the window
// manager as a rule, but override-redirect or unmanaged under a bare one; ours are of that
// type too and are passed over.

#include <optional>
#include <string>

typedef struct _GdkDisplay GdkDisplay;

namespace lumeira::platform {

/// The WM_CLASS class of a mapped desktop window of another program: "Xfdesktop" for
/// xfdesktop 4.18 and "Pcmanfm" for pcmanfm 1.3 --desktop, as measured under openbox; caja,
/// nemo-desktop, plasmashell and nautilus (not measured) name themselves "Caja",
/// "Nemo-desktop", "plasmashell" and "Nautilus". The instance part when the class is empty,
/// an empty text when the window has no WM_CLASS.
/// None on Wayland, when no such window is up, or when the display cannot be read. Asks the
/// server over a connection of its own, so a window that vanishes mid-scan is just passed
/// over. On the user-interface thread (it asks GDK which windows are ours).
std::optional<std::string> find_desktop_program(GdkDisplay* display);

}  // namespace lumeira::platform
