#include "platform/linux/x11_watch.hpp"

#include <glib-unix.h>
#include <glib.h>
#include <xcb/dpms.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include "platform/linux/xcb_calls.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <type_traits>
#include <utility>

namespace lumeira::platform {
namespace {

using pause::ShellEvent;

// XCB spells "no window" as an enumerator, which mixes badly with window ids.
constexpr xcb_window_t NO_WINDOW = XCB_WINDOW_NONE;

using xcb::Connection;
using xcb::Reply;
using xcb::ask_property;
using xcb::property_values;
using xcb::take;

struct Atoms {
  xcb_atom_t active_window = XCB_ATOM_NONE;
  xcb_atom_t wm_state = XCB_ATOM_NONE;
  xcb_atom_t state_fullscreen = XCB_ATOM_NONE;
  xcb_atom_t state_maximized_vert = XCB_ATOM_NONE;
  xcb_atom_t state_maximized_horz = XCB_ATOM_NONE;
  xcb_atom_t state_hidden = XCB_ATOM_NONE;
  xcb_atom_t window_type = XCB_ATOM_NONE;
  xcb_atom_t type_desktop = XCB_ATOM_NONE;
  xcb_atom_t type_dock = XCB_ATOM_NONE;
  xcb_atom_t frame_extents = XCB_ATOM_NONE;
  xcb_atom_t workarea = XCB_ATOM_NONE;
  xcb_atom_t supporting_wm_check = XCB_ATOM_NONE;
  xcb_atom_t manager = XCB_ATOM_NONE;
  xcb_atom_t wm_selection = XCB_ATOM_NONE;  // WM_S<screen>
  xcb_atom_t client_list = XCB_ATOM_NONE;
};

/// Every atom in one round trip; none when the server refused one.
std::optional<Atoms> intern_atoms(xcb_connection_t* connection, int screen) {
  Atoms atoms;
  const std::string selection = "WM_S" + std::to_string(screen);
  const std::array<std::pair<std::string_view, xcb_atom_t Atoms::*>, 15> names{{
      {"_NET_ACTIVE_WINDOW", &Atoms::active_window},
      {"_NET_WM_STATE", &Atoms::wm_state},
      {"_NET_WM_STATE_FULLSCREEN", &Atoms::state_fullscreen},
      {"_NET_WM_STATE_MAXIMIZED_VERT", &Atoms::state_maximized_vert},
      {"_NET_WM_STATE_MAXIMIZED_HORZ", &Atoms::state_maximized_horz},
      {"_NET_WM_STATE_HIDDEN", &Atoms::state_hidden},
      {"_NET_WM_WINDOW_TYPE", &Atoms::window_type},
      {"_NET_WM_WINDOW_TYPE_DESKTOP", &Atoms::type_desktop},
      {"_NET_WM_WINDOW_TYPE_DOCK", &Atoms::type_dock},
      {"_NET_FRAME_EXTENTS", &Atoms::frame_extents},
      {"_NET_WORKAREA", &Atoms::workarea},
      {"_NET_SUPPORTING_WM_CHECK", &Atoms::supporting_wm_check},
      {"MANAGER", &Atoms::manager},
      {selection, &Atoms::wm_selection},
      {"_NET_CLIENT_LIST", &Atoms::client_list},
  }};
  if (!xcb::intern_all(connection, names, atoms)) return std::nullopt;
  return atoms;
}

/// The first value of a one-window property, 0 when absent or unreadable.
xcb_window_t window_property(xcb_connection_t* connection, xcb_window_t window,
                             xcb_atom_t property) {
  const auto values =
      property_values(connection, ask_property(connection, window, property, XCB_ATOM_WINDOW, 1));
  return values && !values->empty() ? values->front() : NO_WINDOW;
}

bool holds(const std::vector<std::uint32_t>& values, xcb_atom_t atom) {
  return std::find(values.begin(), values.end(), atom) != values.end();
}

pause::Rect rect_of(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  return {x, y, x + width, y + height};
}

std::optional<pause::Rect> intersection(const pause::Rect& a, const pause::Rect& b) {
  const pause::Rect both{std::max(a.left, b.left), std::max(a.top, b.top),
                         std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (both.left >= both.right || both.top >= both.bottom) return std::nullopt;
  return both;
}

std::string connection_error_text(int code) {
  switch (code) {
    case XCB_CONN_ERROR:
      return "the server could not be reached";
    case XCB_CONN_CLOSED_EXT_NOTSUPPORTED:
      return "an extension is not supported";
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
      return "out of memory";
    case XCB_CONN_CLOSED_REQ_LEN_EXCEED:
      return "a request was too long";
    case XCB_CONN_CLOSED_PARSE_ERR:
      return "the display name could not be read";
    case XCB_CONN_CLOSED_INVALID_SCREEN:
      return "the server has no such screen";
    default:
      return "error " + std::to_string(code);
  }
}

Connection connect(const std::string& display_name, int& screen, std::string& error) {
  Connection connection(
      xcb_connect(display_name.empty() ? nullptr : display_name.c_str(), &screen));
  if (const int code = xcb_connection_has_error(connection.get()); code != 0) {
    error = "cannot open the X display " + (display_name.empty() ? "$DISPLAY" : display_name) +
            ": " + connection_error_text(code);
    return nullptr;
  }
  return connection;
}

const xcb_screen_t* screen_of(xcb_connection_t* connection, int number) {
  auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; roots.rem > 0; ++i, xcb_screen_next(&roots))
    if (i == number) return roots.data;
  return nullptr;
}

/// Whether the server speaks RandR 1.5, which has monitors (1.2 has only outputs and CRTCs).
/// The server also judges some of a client's requests by the version the client asked for.
bool randr_has_monitors(xcb_connection_t* connection) {
  const xcb_query_extension_reply_t* randr = xcb_get_extension_data(connection, &xcb_randr_id);
  if (randr == nullptr || randr->present == 0) return false;
  const auto version =
      take(connection, xcb_randr_query_version(connection, 1, 5), xcb_randr_query_version_reply);
  return version && (version->major_version > 1 ||
                     (version->major_version == 1 && version->minor_version >= 5));
}

/// Whether the display is powered on now; none when the server cannot say. With DPMS
/// switched off the server never powers the display down.
std::optional<bool> display_on(xcb_connection_t* connection) {
  const auto info = take(connection, xcb_dpms_info(connection), xcb_dpms_info_reply);
  if (!info) return std::nullopt;
  return info->state == 0 || info->power_level == XCB_DPMS_DPMS_MODE_ON;
}

constexpr std::uint32_t CLIENT_EVENTS =
    XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
constexpr std::uint32_t FRAME_EVENTS = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
// A new window manager's MANAGER message goes to the root with StructureNotify by ICCCM 2.8,
// but openbox sends it with SubstructureNotify; both are selected, at the cost of hearing the
// top-level windows' changes, which the dispatch passes over. StructureNotify also brings the
// root's own resizes.
constexpr std::uint32_t ROOT_EVENTS = XCB_EVENT_MASK_PROPERTY_CHANGE |
                                      XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                      XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;

/// What one wake of the event connection found.
struct Pending {
  bool foreground = false;
  bool screens_changed = false;
  bool replaced = false;
  bool active_moved = false;    // the root's _NET_ACTIVE_WINDOW changed, or its frame did
  bool wm_check_moved = false;  // the root's _NET_SUPPORTING_WM_CHECK changed
  bool workarea_moved = false;  // the root's _NET_WORKAREA was written
  bool clients = false;         // the root's _NET_CLIENT_LIST changed
};

}  // namespace

struct X11Watch::State {
  std::function<void(ShellEvent)> raise;
  std::function<void()> clients_changed;
  std::function<void(std::string_view)> log;
  std::string display_name;
  xcb_window_t root = NO_WINDOW;
  Atoms atoms;

  // The event connection and what it follows: the user-interface thread's only.
  Connection events;
  std::optional<std::uint8_t> randr_first_event;
  xcb_window_t active = NO_WINDOW;
  xcb_window_t frame = NO_WINDOW;  // the root's child that holds `active`
  xcb_window_t wm_check = NO_WINDOW;
  // The work area last seen; a window manager that starts writes it afresh, mostly unchanged.
  std::vector<std::uint32_t> workarea;
  ReplacementSigns replacements;
  guint readable_source = 0;
  guint first_source = 0;
  guint power_source = 0;
  bool lost = false;

  // The query connection: any thread, one at a time.
  std::mutex querying;
  Connection queries;
  bool randr_monitors = false;
  // The display's power as last told; written by the power timer only.
  std::optional<bool> powered;

  void select(xcb_window_t window, std::uint32_t mask) {
    // Selecting on a window that has just gone comes back as an error event, which the
    // dispatch passes over.
    xcb_change_window_attributes(events.get(), window, XCB_CW_EVENT_MASK, &mask);
  }

  /// The root's child that holds `window`: its window manager's frame, or the window itself
  /// when unframed; none when it has gone.
  xcb_window_t frame_of(xcb_window_t window) {
    // Reparenting window managers nest a client one or two levels deep; the bound only
    // guards against a tree that changes under the walk.
    for (int depth = 0; depth < 8; ++depth) {
      const auto tree =
          take(events.get(), xcb_query_tree(events.get(), window), xcb_query_tree_reply);
      if (!tree) return NO_WINDOW;
      if (tree->parent == root || tree->parent == NO_WINDOW) return window;
      window = tree->parent;
    }
    return NO_WINDOW;
  }

  /// Follows the active window now named on the root: its state, moves and mapping, and its
  /// frame's, since a window manager moves the frame and may not tell the client.
  void follow_active() {
    xcb_window_t window = window_property(events.get(), root, atoms.active_window);
    if (window == root) window = NO_WINDOW;
    const xcb_window_t new_frame = window != NO_WINDOW ? frame_of(window) : NO_WINDOW;
    const auto followed = [&](xcb_window_t w) {
      return w != NO_WINDOW && (w == window || w == new_frame);
    };
    if (active != NO_WINDOW && !followed(active)) select(active, XCB_EVENT_MASK_NO_EVENT);
    if (frame != NO_WINDOW && frame != active && !followed(frame))
      select(frame, XCB_EVENT_MASK_NO_EVENT);
    if (window != NO_WINDOW) select(window, CLIENT_EVENTS);
    if (new_frame != NO_WINDOW && new_frame != window) select(new_frame, FRAME_EVENTS);
    active = window;
    frame = new_frame;
  }

  void sign_of_new_manager(Pending& pending) {
    if (replacements.is_new(std::chrono::steady_clock::now())) pending.replaced = true;
  }

  /// A new non-zero check window is a new window manager; zero is one leaving.
  void look_at_wm_check(Pending& pending) {
    const xcb_window_t check = window_property(events.get(), root, atoms.supporting_wm_check);
    if (check == NO_WINDOW || check == wm_check) return;
    sign_of_new_manager(pending);
    wm_check = check;
  }

  /// The work area changed when the first desktop's rectangle (the one the monitors are cut
  /// to) is another than before. A window manager leaving deletes it and the next one writes
  /// the same again: neither moves anything.
  void look_at_workarea(Pending& pending) {
    const auto values = property_values(
        events.get(), ask_property(events.get(), root, atoms.workarea, XCB_ATOM_CARDINAL, 4));
    if (!values || values->size() < 4 || *values == workarea) return;
    workarea = *values;
    pending.screens_changed = true;
  }

  bool followed(xcb_window_t window) const {
    return window != NO_WINDOW && (window == active || window == frame);
  }

  void handle(const xcb_generic_event_t& event, Pending& pending) {
    const std::uint8_t type = event.response_type & 0x7f;  // the top bit marks a sent event
    switch (type) {
      case 0:  // an error: a selection on a window that had gone
        return;
      case XCB_PROPERTY_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        if (e.window == root) {
          if (e.atom == atoms.active_window) pending.active_moved = pending.foreground = true;
          if (e.atom == atoms.workarea) pending.workarea_moved = true;
          if (e.atom == atoms.supporting_wm_check) pending.wm_check_moved = true;
          if (e.atom == atoms.client_list) pending.clients = true;
        } else if (followed(e.window) &&
                   (e.atom == atoms.wm_state || e.atom == atoms.frame_extents ||
                    e.atom == atoms.window_type)) {
          pending.foreground = true;
        }
        return;
      }
      case XCB_CONFIGURE_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
        if (e.event == root && e.window == root) pending.screens_changed = true;
        if (followed(e.event)) pending.foreground = true;
        return;
      }
      case XCB_MAP_NOTIFY:
        if (followed(reinterpret_cast<const xcb_map_notify_event_t&>(event).event))
          pending.foreground = true;
        return;
      case XCB_UNMAP_NOTIFY:
        if (followed(reinterpret_cast<const xcb_unmap_notify_event_t&>(event).event))
          pending.foreground = true;
        return;
      case XCB_DESTROY_NOTIFY:
        if (followed(reinterpret_cast<const xcb_destroy_notify_event_t&>(event).event))
          pending.foreground = true;
        return;
      case XCB_REPARENT_NOTIFY: {
        // A new frame (a new window manager took the window in): follow that one.
        const auto& e = reinterpret_cast<const xcb_reparent_notify_event_t&>(event);
        if (followed(e.event)) pending.active_moved = pending.foreground = true;
        return;
      }
      case XCB_CLIENT_MESSAGE: {
        const auto& e = reinterpret_cast<const xcb_client_message_event_t&>(event);
        if (e.window == root && e.type == atoms.manager && e.format == 32 &&
            e.data.data32[1] == atoms.wm_selection)
          sign_of_new_manager(pending);
        return;
      }
      default:
        if (randr_first_event && (type == *randr_first_event + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
                                  type == *randr_first_event + XCB_RANDR_NOTIFY))
          pending.screens_changed = true;
        return;
    }
  }

  /// Handles everything queued, then raises at most one event of each kind. False once the
  /// connection is lost.
  bool dispatch() {
    Pending pending;
    for (;;) {
      while (const Reply<xcb_generic_event_t> event{xcb_poll_for_event(events.get())})
        handle(*event, pending);
      if (xcb_connection_has_error(events.get()) != 0) {
        if (!lost && log) log("x11 watch: the connection to " + display_name + " was lost");
        lost = true;
        return false;
      }
      // These ask the server, which may queue more events meanwhile: drain again after.
      if (pending.wm_check_moved) {
        pending.wm_check_moved = false;
        look_at_wm_check(pending);
        continue;
      }
      if (pending.workarea_moved) {
        pending.workarea_moved = false;
        look_at_workarea(pending);
        continue;
      }
      if (pending.active_moved) {
        pending.active_moved = false;
        follow_active();
        continue;
      }
      break;
    }
    xcb_flush(events.get());
    if (pending.replaced) raise(ShellEvent::explorer_restarted);
    if (pending.screens_changed) raise(ShellEvent::screens_changed);
    if (pending.foreground) raise(ShellEvent::foreground);
    if (pending.clients && clients_changed) clients_changed();
    return true;
  }

  void watch_power() {
    std::optional<bool> on;
    {
      const std::lock_guard lock(querying);
      on = display_on(queries.get());
    }
    if (!on) return;
    const auto change = power_change(powered, *on);
    powered = on;
    if (change) raise(*change);
  }

  pause::ForegroundFacts foreground() {
    const std::lock_guard lock(querying);
    xcb_connection_t* c = queries.get();
    const xcb_window_t window = window_property(c, root, atoms.active_window);
    if (window == NO_WINDOW || window == root) return {};
    // Asked all at once: one round trip. Any error means the window went meanwhile.
    const auto attributes_cookie = xcb_get_window_attributes(c, window);
    const auto geometry_cookie = xcb_get_geometry(c, window);
    const auto origin_cookie = xcb_translate_coordinates(c, window, root, 0, 0);
    const auto type_cookie = ask_property(c, window, atoms.window_type, XCB_ATOM_ATOM, 32);
    const auto state_cookie = ask_property(c, window, atoms.wm_state, XCB_ATOM_ATOM, 32);
    const auto extents_cookie = ask_property(c, window, atoms.frame_extents, XCB_ATOM_CARDINAL, 4);
    const auto attributes = take(c, attributes_cookie, xcb_get_window_attributes_reply);
    const auto geometry = take(c, geometry_cookie, xcb_get_geometry_reply);
    const auto origin = take(c, origin_cookie, xcb_translate_coordinates_reply);
    const auto types = property_values(c, type_cookie);
    const auto states = property_values(c, state_cookie);
    const auto extents = property_values(c, extents_cookie);
    if (!attributes || !geometry || !origin || !types || !states || !extents) return {};

    pause::ForegroundFacts facts;
    facts.exists = true;
    facts.kind = holds(*types, atoms.type_desktop) ? pause::WindowKind::desktop
                 : holds(*types, atoms.type_dock)  ? pause::WindowKind::dock
                                                   : pause::WindowKind::normal;
    facts.visible = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    facts.minimised = holds(*states, atoms.state_hidden);
    facts.fullscreen = holds(*states, atoms.state_fullscreen);
    facts.maximised =
        holds(*states, atoms.state_maximized_vert) && holds(*states, atoms.state_maximized_horz);
    facts.rect = rect_of(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    if (extents->size() >= 4) {  // left, right, top, bottom
      facts.rect.left -= static_cast<std::int32_t>((*extents)[0]);
      facts.rect.right += static_cast<std::int32_t>((*extents)[1]);
      facts.rect.top -= static_cast<std::int32_t>((*extents)[2]);
      facts.rect.bottom += static_cast<std::int32_t>((*extents)[3]);
    }
    return facts;
  }

  std::vector<pause::MonitorFacts> monitors() {
    const std::lock_guard lock(querying);
    xcb_connection_t* c = queries.get();
    const auto workarea_cookie = ask_property(c, root, atoms.workarea, XCB_ATOM_CARDINAL, 4);
    std::vector<pause::Rect> screens;
    if (randr_monitors) {
      const auto reply = take(c, xcb_randr_get_monitors(c, root, 1), xcb_randr_get_monitors_reply);
      if (reply) {
        for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0;
             xcb_randr_monitor_info_next(&it))
          screens.push_back(rect_of(it.data->x, it.data->y, it.data->width, it.data->height));
      }
    }
    if (screens.empty()) {
      const auto geometry = take(c, xcb_get_geometry(c, root), xcb_get_geometry_reply);
      if (geometry) screens.push_back(rect_of(0, 0, geometry->width, geometry->height));
    }
    // _NET_WORKAREA holds one rectangle per desktop, for the whole screen; the first
    // desktop's, cut to each monitor, is the simplification GDK makes on X11 too.
    const auto workarea = property_values(c, workarea_cookie);
    std::optional<pause::Rect> work;
    if (workarea && workarea->size() >= 4)
      work = rect_of(
          static_cast<std::int32_t>((*workarea)[0]), static_cast<std::int32_t>((*workarea)[1]),
          static_cast<std::int32_t>((*workarea)[2]), static_cast<std::int32_t>((*workarea)[3]));
    std::vector<pause::MonitorFacts> facts;
    for (const auto& screen : screens) {
      const auto free = work ? intersection(screen, *work) : std::nullopt;
      facts.push_back({screen, free.value_or(screen)});
    }
    return facts;
  }

  static gboolean on_readable(gint, GIOCondition, gpointer data) {
    auto* self = static_cast<State*>(data);
    if (self->dispatch()) return G_SOURCE_CONTINUE;
    self->readable_source = 0;
    return G_SOURCE_REMOVE;
  }

  // Replies read while opening may have brought events into XCB's queue, which the file
  // descriptor no longer announces.
  static gboolean on_first(gpointer data) {
    auto* self = static_cast<State*>(data);
    self->first_source = 0;
    if (!self->dispatch() && self->readable_source != 0) {
      g_source_remove(self->readable_source);
      self->readable_source = 0;
    }
    return G_SOURCE_REMOVE;
  }

  static gboolean on_power_tick(gpointer data) {
    static_cast<State*>(data)->watch_power();
    return G_SOURCE_CONTINUE;
  }

  bool start_events() {
    xcb_connection_t* c = events.get();
    select(root, ROOT_EVENTS);
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
    if (randr != nullptr && randr->present != 0) {
      // The server sends CRTC and output notices only to clients that asked for 1.2 or later.
      take(c, xcb_randr_query_version(c, 1, 5), xcb_randr_query_version_reply);
      randr_first_event = randr->first_event;
      xcb_randr_select_input(c, root,
                             XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE |
                                 XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                                 XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
    }
    wm_check = window_property(c, root, atoms.supporting_wm_check);
    if (auto values =
            property_values(c, ask_property(c, root, atoms.workarea, XCB_ATOM_CARDINAL, 4)))
      workarea = std::move(*values);
    follow_active();
    xcb_flush(c);
    return xcb_connection_has_error(c) == 0;
  }
};

std::optional<pause::ShellEvent> power_change(std::optional<bool> was_on, bool on) {
  if (!was_on || *was_on == on) return std::nullopt;
  return on ? ShellEvent::resume : ShellEvent::pause;
}

bool ReplacementSigns::is_new(std::chrono::steady_clock::time_point now) {
  if (counted_ && now - *counted_ < SAME_REPLACEMENT) return false;
  counted_ = now;
  return true;
}

std::unique_ptr<X11Watch> X11Watch::open(const std::string& display_name,
                                         std::function<void(pause::ShellEvent)> raise,
                                         std::function<void(std::string_view)> log,
                                         std::string& error,
                                         std::chrono::milliseconds power_every) {
  auto state = std::make_unique<State>();
  state->raise = raise ? std::move(raise) : [](ShellEvent) {};
  state->log = std::move(log);
  state->display_name = display_name.empty() ? "$DISPLAY" : display_name;
  int screen = 0;
  int query_screen = 0;
  state->events = connect(display_name, screen, error);
  if (!state->events) return nullptr;
  state->queries = connect(display_name, query_screen, error);
  if (!state->queries) return nullptr;
  const xcb_screen_t* root_screen = screen_of(state->events.get(), screen);
  if (root_screen == nullptr) {
    error = "cannot open the X display " + state->display_name + ": the server has no screen " +
            std::to_string(screen);
    return nullptr;
  }
  state->root = root_screen->root;
  const auto atoms = intern_atoms(state->queries.get(), screen);
  if (!atoms) {
    error = "cannot read the X display " + state->display_name + ": its atoms were refused";
    return nullptr;
  }
  state->atoms = *atoms;

  state->randr_monitors = randr_has_monitors(state->queries.get());
  if (!state->randr_monitors && state->log)
    state->log("x11 watch: no RandR monitors on " + state->display_name +
               "; the root window counts as one monitor");
  const xcb_query_extension_reply_t* dpms =
      xcb_get_extension_data(state->queries.get(), &xcb_dpms_id);
  const bool has_dpms = dpms != nullptr && dpms->present != 0;
  if (has_dpms) state->powered = display_on(state->queries.get());
  if (!state->start_events()) {
    error = "cannot watch the X display " + state->display_name + ": the connection failed";
    return nullptr;
  }

  State* raw = state.get();
  raw->readable_source = g_unix_fd_add(xcb_get_file_descriptor(raw->events.get()),
                                       static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                       State::on_readable, raw);
  raw->first_source = g_idle_add(State::on_first, raw);
  if (raw->powered.has_value())
    raw->power_source =
        g_timeout_add(static_cast<guint>(power_every.count()), State::on_power_tick, raw);
  else if (raw->log)
    raw->log("x11 watch: no DPMS on " + raw->display_name + "; the display's power is not watched");
  return std::make_unique<X11Watch>(Key{}, std::move(state));
}

X11Watch::X11Watch(Key, std::unique_ptr<State> state) : state_(std::move(state)) {}

X11Watch::~X11Watch() {
  for (guint* source : {&state_->readable_source, &state_->first_source, &state_->power_source})
    if (*source != 0) g_source_remove(*source);
}

void X11Watch::on_clients_changed(std::function<void()> changed) {
  state_->clients_changed = std::move(changed);
}

pause::ForegroundFacts X11Watch::foreground() { return state_->foreground(); }

std::vector<pause::MonitorFacts> X11Watch::monitors() { return state_->monitors(); }

}  // namespace lumeira::platform
