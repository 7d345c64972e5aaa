#include "platform/linux/desktop_program.hpp"

#include <gdk/gdkx.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include "platform/linux/xcb_calls.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

namespace lumeira::platform {

namespace {

// Over a connection of our own rather than GDK's Xlib one, for the reason x11_watch.hpp
// gives: each XCB request answers with its own error, and the scan sends its requests for
// every window at once instead of waiting on each in turn.

using xcb::Connection;
using xcb::ask_property;
using xcb::take;

struct Atoms {
  xcb_atom_t client_list = XCB_ATOM_NONE;
  xcb_atom_t window_type = XCB_ATOM_NONE;
  xcb_atom_t type_desktop = XCB_ATOM_NONE;
  xcb_atom_t pid = XCB_ATOM_NONE;
};

std::optional<Atoms> intern_atoms(xcb_connection_t* connection) {
  Atoms atoms;
  const std::array<std::pair<std::string_view, xcb_atom_t Atoms::*>, 4> names{{
      {"_NET_CLIENT_LIST", &Atoms::client_list},
      {"_NET_WM_WINDOW_TYPE", &Atoms::window_type},
      {"_NET_WM_WINDOW_TYPE_DESKTOP", &Atoms::type_desktop},
      {"_NET_WM_PID", &Atoms::pid},
  }};
  if (!xcb::intern_all(connection, names, atoms)) return std::nullopt;
  return atoms;
}

/// A property's 32-bit values, empty when the window lacks it, holds another type or has gone.
std::vector<std::uint32_t> values_of(xcb_connection_t* connection,
                                     xcb_get_property_cookie_t cookie) {
  return xcb::property_values(connection, cookie).value_or(std::vector<std::uint32_t>{});
}

/// Each window's children, all asked before any answer is read; a window that has gone has
/// none.
std::vector<xcb_window_t> children_of(xcb_connection_t* connection,
                                      const std::vector<xcb_window_t>& parents) {
  std::vector<xcb_query_tree_cookie_t> cookies;
  for (const xcb_window_t parent : parents) cookies.push_back(xcb_query_tree(connection, parent));
  std::vector<xcb_window_t> children;
  for (const auto cookie : cookies) {
    const auto tree = take(connection, cookie, xcb_query_tree_reply);
    if (!tree) continue;
    const xcb_window_t* list = xcb_query_tree_children(tree.get());
    children.insert(children.end(), list, list + xcb_query_tree_children_length(tree.get()));
  }
  return children;
}

/// WM_CLASS holds the instance and the class, each ended by a NUL: the class, or the
/// instance when the class is empty.
std::string class_of(const xcb_get_property_reply_t& reply) {
  const auto* text = static_cast<const char*>(xcb_get_property_value(&reply));
  const std::string_view value(
      text, static_cast<std::size_t>(std::max(0, xcb_get_property_value_length(&reply))));
  const std::string_view instance = value.substr(0, value.find('\0'));
  std::string_view rest =
      instance.size() < value.size() ? value.substr(instance.size() + 1) : std::string_view{};
  rest = rest.substr(0, rest.find('\0'));
  return std::string(rest.empty() ? instance : rest);
}

/// Among `windows`, the class of the first mapped desktop window of another program; all
/// questions about all windows are sent before the first answer is read.
std::optional<std::string> first_desktop_program(xcb_connection_t* connection, const Atoms& atoms,
                                                 const std::vector<xcb_window_t>& windows,
                                                 GdkDisplay* display) {
  std::vector<xcb_get_property_cookie_t> types;
  for (const xcb_window_t window : windows)
    types.push_back(ask_property(connection, window, atoms.window_type, XCB_ATOM_ATOM, 32));
  std::vector<xcb_window_t> desktops;
  for (std::size_t i = 0; i < windows.size(); ++i) {
    const auto values = values_of(connection, types[i]);
    if (std::find(values.begin(), values.end(), atoms.type_desktop) == values.end()) continue;
    // A window GDK knows is one of ours, override-redirect ones included.
    if (gdk_x11_window_lookup_for_display(display, windows[i]) != nullptr) continue;
    desktops.push_back(windows[i]);
  }

  struct Asked {
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_property_cookie_t pid;
    xcb_get_property_cookie_t wm_class;
  };
  std::vector<Asked> asked;
  for (const xcb_window_t window : desktops)
    asked.push_back(
        {xcb_get_window_attributes(connection, window),
         ask_property(connection, window, atoms.pid, XCB_ATOM_CARDINAL, 1),
         ask_property(connection, window, XCB_ATOM_WM_CLASS, XCB_GET_PROPERTY_TYPE_ANY, 256)});
  std::optional<std::string> found;
  const auto ours = static_cast<std::uint32_t>(getpid());
  // Every reply is read, also after the answer is known, so that none is left queued.
  for (const Asked& each : asked) {
    const auto attributes = take(connection, each.attributes, xcb_get_window_attributes_reply);
    const auto pid = values_of(connection, each.pid);
    const auto wm_class = take(connection, each.wm_class, xcb_get_property_reply);
    if (found || !attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
    if (!pid.empty() && pid.front() == ours) continue;
    found = wm_class && wm_class->format == 8 ? class_of(*wm_class) : std::string();
  }
  return found;
}

}  // namespace

std::optional<std::string> find_desktop_program(GdkDisplay* display) {
  if (!display || !GDK_IS_X11_DISPLAY(display)) return std::nullopt;
  int screen_number = 0;
  const Connection connection(xcb_connect(gdk_display_get_name(display), &screen_number));
  xcb_connection_t* c = connection.get();
  if (xcb_connection_has_error(c) != 0) return std::nullopt;
  auto roots = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screen_number && roots.rem > 0; ++i) xcb_screen_next(&roots);
  if (roots.rem == 0) return std::nullopt;
  const xcb_window_t root = roots.data->root;
  const auto atoms = intern_atoms(c);
  if (!atoms) return std::nullopt;

  // The window manager's clients first; then, for a desktop window it does not manage, the
  // root's own children (override-redirect windows, and every window under a manager that
  // keeps no client list) and one level further down, where a reparenting manager that
  // keeps no list holds its clients inside their frames.
  const auto clients_cookie =
      ask_property(c, root, atoms->client_list, XCB_ATOM_WINDOW, UINT32_MAX / 4);
  const std::vector<xcb_window_t> top = children_of(c, {root});
  const std::vector<std::uint32_t> clients = values_of(c, clients_cookie);
  if (auto found = first_desktop_program(c, *atoms, {clients.begin(), clients.end()}, display))
    return found;
  if (auto found = first_desktop_program(c, *atoms, top, display)) return found;
  return first_desktop_program(c, *atoms, children_of(c, top), display);
}

}  // namespace lumeira::platform
