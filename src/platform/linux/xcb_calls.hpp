#pragma once
// What the X11 parts that speak XCB directly share: owned connections and replies, atoms
// interned in one round trip, and properties read as 32-bit values.

#include <xcb/xcb.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace lumeira::platform::xcb {

struct Disconnect {
  void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, Disconnect>;

// XCB hands out replies, events and errors as malloc'ed memory for the caller to free.
struct Free {
  void operator()(void* memory) const { std::free(memory); }
};
template <class T>
using Reply = std::unique_ptr<T, Free>;

/// The reply to `cookie`, or none when the server answered with an error (for a window, that
/// it has gone meanwhile).
template <class Cookie, class Take>
auto take(xcb_connection_t* connection, Cookie cookie, Take take_reply) {
  using T = std::remove_pointer_t<decltype(take_reply(connection, cookie, nullptr))>;
  xcb_generic_error_t* error = nullptr;
  Reply<T> reply(take_reply(connection, cookie, &error));
  std::free(error);
  return reply;
}

/// Interns every named atom into its member of `atoms`, all asked before any answer is read;
/// false when the server refused one.
template <class Atoms, std::size_t N>
bool intern_all(xcb_connection_t* connection,
                const std::array<std::pair<std::string_view, xcb_atom_t Atoms::*>, N>& names,
                Atoms& atoms) {
  std::array<xcb_intern_atom_cookie_t, N> cookies{};
  for (std::size_t i = 0; i < N; ++i)
    cookies[i] = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(names[i].first.size()),
                                 names[i].first.data());
  bool all = true;
  for (std::size_t i = 0; i < N; ++i) {
    const auto reply = take(connection, cookies[i], xcb_intern_atom_reply);
    if (reply) atoms.*names[i].second = reply->atom;
    all = all && reply != nullptr;
  }
  return all;
}

inline xcb_get_property_cookie_t ask_property(xcb_connection_t* connection, xcb_window_t window,
                                              xcb_atom_t property, xcb_atom_t type,
                                              std::uint32_t count) {
  return xcb_get_property(connection, 0, window, property, type, 0, count);
}

/// A property's 32-bit values: none on an error reply (the window is gone); empty when the
/// window lacks the property or holds it with another type or format.
inline std::optional<std::vector<std::uint32_t>> property_values(
    xcb_connection_t* connection, xcb_get_property_cookie_t cookie) {
  const auto reply = take(connection, cookie, xcb_get_property_reply);
  if (!reply) return std::nullopt;
  if (reply->format != 32) return std::vector<std::uint32_t>{};
  const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  const auto count = static_cast<std::size_t>(xcb_get_property_value_length(reply.get())) / 4;
  return std::vector<std::uint32_t>(values, values + count);
}

}  // namespace lumeira::platform::xcb
