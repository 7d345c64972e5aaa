#include "platform/linux/system_watch.hpp"

#include <gio/gio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/linux/glib_ptr.hpp"

namespace lumeira::platform {
namespace {

// systemd-logind's D-Bus interface (org.freedesktop.login1(5)).
constexpr const char* LOGIND = "org.freedesktop.login1";
constexpr const char* LOGIND_OBJECT = "/org/freedesktop/login1";
constexpr const char* LOGIND_MANAGER = "org.freedesktop.login1.Manager";
constexpr const char* LOGIND_SESSION = "org.freedesktop.login1.Session";
// UPower's daemon interface, version 1.0.
constexpr const char* UPOWER = "org.freedesktop.UPower";
constexpr const char* UPOWER_OBJECT = "/org/freedesktop/UPower";
constexpr const char* PROPERTIES = "org.freedesktop.DBus.Properties";

// The freedesktop screen saver is served at two objects (KDE serves both, others one).
struct ScreenSaver {
  const char* name;
  const char* interface;
  std::array<const char*, 2> objects;
};
constexpr std::array<ScreenSaver, 2> SCREEN_SAVERS{{
    {"org.freedesktop.ScreenSaver",
     "org.freedesktop.ScreenSaver",
     {"/org/freedesktop/ScreenSaver", "/ScreenSaver"}},
    {"org.gnome.ScreenSaver", "org.gnome.ScreenSaver", {"/org/gnome/ScreenSaver", nullptr}},
}};

// Calls are asynchronous; this only bounds how long a service that hangs keeps a reply away.
constexpr int CALL_TIMEOUT_MS = 10'000;

constexpr int BATTERY_UNKNOWN = -1;

enum class Which { system, session };

// The well-known names the watch follows.
enum class Source { logind, upower, saver0, saver1 };

std::string yes_no(bool value) { return value ? "yes" : "no"; }

}  // namespace

// Everything but `battery` is touched only with `turn` held: by callbacks, which run on the
// user-interface thread, and by the destructor, whichever thread runs it.
struct SystemWatch::Core : std::enable_shared_from_this<Core> {
  // A well-known name as its watch last saw it.
  struct Followed {
    std::string owner;             // its unique name while it has one
    bool reported = false;         // the watch has said whether it is there
    bool missing_said = false;     // its absence is in the log since it was last there
    std::uint64_t generation = 0;  // moves at each appearance and disappearance: replies to
                                   // calls made before are stale
  };
  struct Bus {
    ObjectPtr<GDBusConnection> connection;
    bool ours = false;  // made for this watch alone, rather than GIO's shared one
    std::vector<guint> subscriptions;
    std::vector<guint> watches;
  };

  std::function<void(pause::ShellEvent)> raise;
  Options options;
  std::string session_id;  // XDG_SESSION_ID when the watch was made
  ObjectPtr<GCancellable> cancellable{g_cancellable_new()};
  std::atomic<int> battery{BATTERY_UNKNOWN};  // on_battery() as -1, 0 or 1

  // Recursive so that `raise` may destroy the watch.
  std::recursive_mutex turn;
  bool gone = false;

  Bus system, session;
  Followed logind, upower;
  std::array<Followed, 2> savers;
  bool no_saver_said = false;

  // The parts of "the user is away".
  bool sleeping = false;
  std::optional<bool> locked;
  std::array<bool, 2> saver_active{};

  std::string session_path;  // the logind session followed; empty when none
  std::vector<guint> session_subscriptions;

  // One line each: services' error messages may run over several (tracebacks of mocks).
  void say(std::string line) const {
    if (gone || !options.log) return;
    std::ranges::replace(line, '\n', ' ');
    options.log(line);
  }
  void emit(pause::ShellEvent event) const {
    if (!gone && raise) raise(event);
  }
  bool away() const {
    return sleeping || locked.value_or(false) ||
           std::ranges::any_of(saver_active, [](bool active) { return active; });
  }
  Followed& followed(Source source) {
    switch (source) {
      case Source::logind:
        return logind;
      case Source::upower:
        return upower;
      case Source::saver0:
        return savers[0];
      case Source::saver1:
        return savers[1];
    }
    return logind;
  }
};

namespace {

using Core = SystemWatch::Core;

// A callback's hold on the watch, with its turn taken; none once the watch is gone.
struct Turn {
  std::shared_ptr<Core> core;
  std::unique_lock<std::recursive_mutex> hold;  // released before `core`
};
std::optional<Turn> enter(const std::weak_ptr<Core>& weak) {
  auto core = weak.lock();
  if (!core) return std::nullopt;
  std::unique_lock hold(core->turn);
  if (core->gone) return std::nullopt;
  return Turn{std::move(core), std::move(hold)};
}

void delete_weak(gpointer weak) { delete static_cast<std::weak_ptr<Core>*>(weak); }

// Applies a change to the parts of "away" and raises pause or resume when the whole turned.
template <class Apply>
void change_away(Core& core, Apply apply) {
  const bool before = core.away();
  apply();
  const bool after = core.away();
  if (before != after) core.emit(after ? pause::ShellEvent::pause : pause::ShellEvent::resume);
}

void set_battery(Core& core, std::optional<bool> value) {
  const int coded = !value ? BATTERY_UNKNOWN : *value ? 1 : 0;
  if (core.battery.exchange(coded) != coded) core.emit(pause::ShellEvent::power);
}

// Whether a signal comes from the current owner of a followed name.
bool from_owner(const Core::Followed& followed, const char* sender) {
  return sender != nullptr && !followed.owner.empty() && followed.owner == sender;
}

// --- Calls -----------------------------------------------------------------------------------

// What a reply is handed to: the reply, or null with the error.
using Then = std::function<void(Core&, GVariant* reply, const GError* error)>;
struct Pending {
  std::weak_ptr<Core> core;
  Then then;
};

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  ErrorSlot error;
  VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
  const auto turn = enter(pending->core);
  if (!turn) return;
  pending->then(*turn->core, reply.get(), error.get());
}

// Calls a method of a service by its well-known name; services are not started for it.
void call(Core& core, GDBusConnection* connection, const char* name, const char* object,
          const char* interface, const char* method, GVariant* arguments, const char* reply_type,
          Then then) {
  g_dbus_connection_call(connection, name, object, interface, method, arguments,
                         G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                         CALL_TIMEOUT_MS, core.cancellable.get(), on_reply,
                         new Pending{core.weak_from_this(), std::move(then)});
}

// Reads a boolean property; `then` gets none with the reason when it could not.
void read_boolean(Core& core, GDBusConnection* connection, const char* name, const char* object,
                  const char* interface, const char* property,
                  std::function<void(Core&, std::optional<bool>, const std::string& error)> then) {
  call(core, connection, name, object, PROPERTIES, "Get",
       g_variant_new("(ss)", interface, property), "(v)",
       [then = std::move(then), property](Core& now, GVariant* reply, const GError* error) {
         if (reply == nullptr) return then(now, std::nullopt, error->message);
         GVariant* inner = nullptr;
         g_variant_get(reply, "(v)", &inner);
         const VariantPtr value(inner);
         if (!g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN)) {
           return then(now, std::nullopt,
                       std::string(property) + " is of type " +
                           g_variant_get_type_string(value.get()) + ", not b");
         }
         then(now, g_variant_get_boolean(value.get()) != FALSE, {});
       });
}

// What a PropertiesChanged signal tells of one boolean property.
struct PropertyNews {
  std::optional<bool> value;  // its new value, when the signal carries it
  bool invalidated = false;   // it changed, and must be read to know how
};
PropertyNews boolean_news(GVariant* parameters, const char* property) {
  PropertyNews news;
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)"))) return news;
  VariantPtr changed(g_variant_get_child_value(parameters, 1));
  VariantPtr value(g_variant_lookup_value(changed.get(), property, G_VARIANT_TYPE_BOOLEAN));
  if (value) news.value = g_variant_get_boolean(value.get()) != FALSE;
  VariantPtr invalidated(g_variant_get_child_value(parameters, 2));
  for (gsize i = 0; i < g_variant_n_children(invalidated.get()); ++i) {
    const gchar* name = nullptr;
    g_variant_get_child(invalidated.get(), i, "&s", &name);
    if (std::string_view(name) == property) news.invalidated = true;
  }
  return news;
}

// --- Signals ---------------------------------------------------------------------------------

using Handler = void (*)(Core&, const char* sender, const char* object, GVariant* parameters,
                         int tag);
struct Listener {
  std::weak_ptr<Core> core;
  Handler handle;
  int tag;  // which screen saver, or which of Lock and Unlock
};

void on_signal(GDBusConnection*, const gchar* sender, const gchar* object, const gchar*,
               const gchar*, GVariant* parameters, gpointer data) {
  const auto& listener = *static_cast<Listener*>(data);
  const auto turn = enter(listener.core);
  if (!turn) return;
  listener.handle(*turn->core, sender, object, parameters, listener.tag);
}

// With the well-known name as the sender, GDBus and the bus match on that name's owner; the
// handlers check the owner again, for GDBus versions that did not.
guint subscribe(Core& core, GDBusConnection* connection, const char* sender, const char* interface,
                const char* member, const char* object, const char* arg0, Handler handle,
                int tag = 0) {
  return g_dbus_connection_signal_subscribe(
      connection, sender, interface, member, object, arg0, G_DBUS_SIGNAL_FLAGS_NONE, on_signal,
      new Listener{core.weak_from_this(), handle, tag},
      [](gpointer listener) { delete static_cast<Listener*>(listener); });
}

void unsubscribe(GDBusConnection* connection, std::vector<guint>& ids) {
  for (const guint id : ids) g_dbus_connection_signal_unsubscribe(connection, id);
  ids.clear();
}

// --- logind ----------------------------------------------------------------------------------

void on_prepare_for_sleep(Core& core, const char* sender, const char*, GVariant* parameters, int) {
  if (!from_owner(core.logind, sender) || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)")))
    return;
  gboolean sleeping = FALSE;
  g_variant_get(parameters, "(b)", &sleeping);
  change_away(core, [&] { core.sleeping = sleeping != FALSE; });
}

// Lock (tag 1) and Unlock (tag 0) of the session followed.
void on_session_lock(Core& core, const char* sender, const char* object, GVariant*, int tag) {
  if (!from_owner(core.logind, sender) || core.session_path != object) return;
  change_away(core, [&] { core.locked = tag == 1; });
}

void read_locked_hint(Core& core);

void on_session_properties(Core& core, const char* sender, const char* object, GVariant* parameters,
                           int) {
  if (!from_owner(core.logind, sender) || core.session_path != object) return;
  const auto news = boolean_news(parameters, "LockedHint");
  if (news.value) {
    change_away(core, [&] { core.locked = *news.value; });
  } else if (news.invalidated) {
    read_locked_hint(core);
  }
}

void read_locked_hint(Core& core) {
  const auto generation = core.logind.generation;
  read_boolean(core, core.system.connection.get(), LOGIND, core.session_path.c_str(),
               LOGIND_SESSION, "LockedHint",
               [generation](Core& now, std::optional<bool> locked, const std::string&) {
                 if (now.logind.generation != generation || !locked) return;
                 change_away(now, [&] { now.locked = *locked; });
               });
}

void drop_session(Core& core) {
  unsubscribe(core.system.connection.get(), core.session_subscriptions);
  core.session_path.clear();
}

void find_session(Core& core, int step, std::string failures);

// Follows a session's lock once its LockedHint could be read (logind's GetSession answers
// with a path for names it does not check); else goes on with the next way of finding it.
void try_session(Core& core, const std::string& path, int step, std::string failures) {
  GDBusConnection* connection = core.system.connection.get();
  // Subscribed before the read, so no change between the two is missed.
  std::vector<guint> ids{
      subscribe(core, connection, LOGIND, LOGIND_SESSION, "Unlock", path.c_str(), nullptr,
                on_session_lock, 0),
      subscribe(core, connection, LOGIND, LOGIND_SESSION, "Lock", path.c_str(), nullptr,
                on_session_lock, 1),
      subscribe(core, connection, LOGIND, PROPERTIES, "PropertiesChanged", path.c_str(),
                LOGIND_SESSION, on_session_properties),
  };
  const auto generation = core.logind.generation;
  read_boolean(core, connection, LOGIND, path.c_str(), LOGIND_SESSION, "LockedHint",
               [generation, path, step, failures = std::move(failures), ids = std::move(ids)](
                   Core& now, std::optional<bool> locked, const std::string& error) mutable {
                 if (now.logind.generation != generation || !locked) {
                   unsubscribe(now.system.connection.get(), ids);
                   if (now.logind.generation != generation) return;
                   return find_session(now, step + 1, failures + "; " + path + ": " + error);
                 }
                 now.session_path = path;
                 now.session_subscriptions = std::move(ids);
                 now.say("system watch: following logind session " + path +
                         " (locked: " + yes_no(*locked) + ")");
                 change_away(now, [&] { now.locked = *locked; });
               });
}

// This process's session: by its process id, else logind's own guess for the caller, else
// the id the session gave the environment.
void find_session(Core& core, int step, std::string failures) {
  std::string asked;
  GVariant* arguments = nullptr;
  if (step == 0) {
    const auto pid = static_cast<guint32>(getpid());
    asked = "GetSessionByPID(" + std::to_string(pid) + ")";
    arguments = g_variant_new("(u)", pid);
  } else if (step == 1) {
    asked = "GetSession(auto)";
    arguments = g_variant_new("(s)", "auto");
  } else if (step == 2 && !core.session_id.empty()) {
    asked = "GetSession(" + core.session_id + ")";
    arguments = g_variant_new("(s)", core.session_id.c_str());
  } else {
    core.say("system watch: no logind session: " + failures);
    return;
  }
  const auto generation = core.logind.generation;
  call(core, core.system.connection.get(), LOGIND, LOGIND_OBJECT, LOGIND_MANAGER,
       step == 0 ? "GetSessionByPID" : "GetSession", arguments, "(o)",
       [generation, step, asked, failures = std::move(failures)](Core& now, GVariant* reply,
                                                                 const GError* error) {
         if (now.logind.generation != generation) return;
         const std::string so_far = failures.empty() ? failures : failures + "; ";
         if (reply == nullptr)
           return find_session(now, step + 1, so_far + asked + ": " + error->message);
         const gchar* path = nullptr;
         g_variant_get(reply, "(&o)", &path);
         try_session(now, path, step, so_far + asked + " gave " + path);
       });
}

// --- UPower ----------------------------------------------------------------------------------

void read_battery(Core& core, bool announce) {
  const auto generation = core.upower.generation;
  read_boolean(
      core, core.system.connection.get(), UPOWER, UPOWER_OBJECT, UPOWER, "OnBattery",
      [generation, announce](Core& now, std::optional<bool> on_battery, const std::string& error) {
        if (now.upower.generation != generation) return;
        if (!on_battery) {
          now.say("system watch: could not read UPower's OnBattery (" + error +
                  "); the sky counts as on mains power");
        } else if (announce) {
          now.say("system watch: following UPower (on battery: " + yes_no(*on_battery) + ")");
        }
        set_battery(now, on_battery);
      });
}

void on_upower_properties(Core& core, const char* sender, const char*, GVariant* parameters, int) {
  if (!from_owner(core.upower, sender)) return;
  const auto news = boolean_news(parameters, "OnBattery");
  if (news.value) {
    set_battery(core, news.value);
  } else if (news.invalidated) {
    read_battery(core, false);
  }
}

// --- Screen savers ---------------------------------------------------------------------------

void on_active_changed(Core& core, const char* sender, const char*, GVariant* parameters,
                       int saver) {
  if (!from_owner(core.savers[saver], sender) ||
      !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)")))
    return;
  gboolean active = FALSE;
  g_variant_get(parameters, "(b)", &active);
  change_away(core, [&] { core.saver_active[saver] = active != FALSE; });
}

// A screen saver that was already active when it was found counts as well.
void read_saver(Core& core, int saver) {
  const auto generation = core.savers[saver].generation;
  const auto& s = SCREEN_SAVERS[saver];
  call(core, core.session.connection.get(), s.name, s.objects[0], s.interface, "GetActive", nullptr,
       "(b)", [generation, saver](Core& now, GVariant* reply, const GError*) {
         if (now.savers[saver].generation != generation) return;
         now.say(std::string("system watch: following the screen saver ") +
                 SCREEN_SAVERS[saver].name);
         // Some services own the name only for inhibitions and have no GetActive.
         if (reply == nullptr) return;
         gboolean active = FALSE;
         g_variant_get(reply, "(b)", &active);
         change_away(now, [&] { now.saver_active[saver] = active != FALSE; });
       });
}

// --- Names coming and going ------------------------------------------------------------------

struct Watcher {
  std::weak_ptr<Core> core;
  Source source;
};

void on_appeared(GDBusConnection*, const gchar*, const gchar* owner, gpointer data) {
  const auto& watcher = *static_cast<Watcher*>(data);
  const auto turn = enter(watcher.core);
  if (!turn) return;
  Core& core = *turn->core;
  auto& followed = core.followed(watcher.source);
  followed.owner = owner;
  followed.reported = true;
  followed.missing_said = false;
  ++followed.generation;
  switch (watcher.source) {
    case Source::logind:
      drop_session(core);
      return find_session(core, 0, {});
    case Source::upower:
      return read_battery(core, true);
    case Source::saver0:
    case Source::saver1:
      core.no_saver_said = false;
      return read_saver(core, watcher.source == Source::saver0 ? 0 : 1);
  }
}

void on_vanished(GDBusConnection*, const gchar*, gpointer data) {
  const auto& watcher = *static_cast<Watcher*>(data);
  const auto turn = enter(watcher.core);
  if (!turn) return;
  Core& core = *turn->core;
  auto& followed = core.followed(watcher.source);
  followed.owner.clear();
  followed.reported = true;
  ++followed.generation;
  const bool say = !std::exchange(followed.missing_said, true);
  switch (watcher.source) {
    case Source::logind:
      drop_session(core);
      if (say)
        core.say("system watch: logind not found; sleep and the session lock are not followed");
      return change_away(core, [&] {
        core.sleeping = false;
        core.locked.reset();
      });
    case Source::upower:
      if (say) core.say("system watch: UPower not found; the sky counts as on mains power");
      return set_battery(core, std::nullopt);
    case Source::saver0:
    case Source::saver1: {
      const bool none = std::ranges::all_of(core.savers, [](const Core::Followed& saver) {
        return saver.reported && saver.owner.empty();
      });
      if (none && !std::exchange(core.no_saver_said, true)) {
        core.say(
            "system watch: no screen saver on the session bus; its activity is not "
            "followed");
      }
      const int saver = watcher.source == Source::saver0 ? 0 : 1;
      return change_away(core, [&] { core.saver_active[saver] = false; });
    }
  }
}

// Watches a name; on_appeared and on_vanished come from the connection's main context.
void watch_name(Core& core, Core::Bus& bus, const char* name, Source source) {
  bus.watches.push_back(g_bus_watch_name_on_connection(
      bus.connection.get(), name, G_BUS_NAME_WATCHER_FLAGS_NONE, on_appeared, on_vanished,
      new Watcher{core.weak_from_this(), source},
      [](gpointer watcher) { delete static_cast<Watcher*>(watcher); }));
}

// --- Start -----------------------------------------------------------------------------------

// The signals are subscribed before the names are watched: once a watch has heard who owns
// a name, the bus has the match rules sent before it, and no signal since then is missed.
void follow_system(Core& core) {
  auto& bus = core.system;
  bus.subscriptions.push_back(subscribe(core, bus.connection.get(), LOGIND, LOGIND_MANAGER,
                                        "PrepareForSleep", LOGIND_OBJECT, nullptr,
                                        on_prepare_for_sleep));
  bus.subscriptions.push_back(subscribe(core, bus.connection.get(), UPOWER, PROPERTIES,
                                        "PropertiesChanged", UPOWER_OBJECT, UPOWER,
                                        on_upower_properties));
  watch_name(core, bus, LOGIND, Source::logind);
  watch_name(core, bus, UPOWER, Source::upower);
}

void follow_session(Core& core) {
  auto& bus = core.session;
  for (int saver = 0; saver < 2; ++saver) {
    const auto& s = SCREEN_SAVERS[saver];
    for (const char* object : s.objects) {
      if (object == nullptr) continue;
      bus.subscriptions.push_back(subscribe(core, bus.connection.get(), s.name, s.interface,
                                            "ActiveChanged", object, nullptr, on_active_changed,
                                            saver));
    }
  }
  watch_name(core, bus, SCREEN_SAVERS[0].name, Source::saver0);
  watch_name(core, bus, SCREEN_SAVERS[1].name, Source::saver1);
}

struct Connecting {
  std::weak_ptr<Core> core;
  Which which;
  bool ours;
};

void on_connected(GObject*, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<Connecting> job(static_cast<Connecting*>(data));
  ErrorSlot error;
  ObjectPtr<GDBusConnection> connection(
      job->ours ? g_dbus_connection_new_for_address_finish(result, error.out())
                : g_bus_get_finish(result, error.out()));
  const auto turn = enter(job->core);
  if (!turn) {
    if (connection && job->ours)
      g_dbus_connection_close(connection.get(), nullptr, nullptr, nullptr);
    return;
  }
  Core& core = *turn->core;
  const bool system = job->which == Which::system;
  if (!connection) {
    core.say(std::string("system watch: no ") + (system ? "system" : "session") +
             " bus: " + error.message());
    return;
  }
  // The system bus restarting (an upgrade of its daemon) must not end the application, as
  // GLib's shared connection would by default; without it the watch just goes quiet.
  if (system && !job->ours) g_dbus_connection_set_exit_on_close(connection.get(), FALSE);
  auto& bus = system ? core.system : core.session;
  bus.connection = std::move(connection);
  bus.ours = job->ours;
  if (system) {
    follow_system(core);
  } else {
    follow_session(core);
  }
}

void connect(Core& core, Which which) {
  const auto& address =
      which == Which::system ? core.options.system_bus_address : core.options.session_bus_address;
  auto job =
      std::make_unique<Connecting>(Connecting{core.weak_from_this(), which, address.has_value()});
  if (address) {
    g_dbus_connection_new_for_address(
        address->c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, core.cancellable.get(), on_connected, job.release());
  } else {
    g_bus_get(which == Which::system ? G_BUS_TYPE_SYSTEM : G_BUS_TYPE_SESSION,
              core.cancellable.get(), on_connected, job.release());
  }
}

// On the user-interface thread, so that every reply and signal is handed to it: GDBus
// dispatches them on the main context that was the thread's default when they were asked for.
gboolean start(gpointer data) {
  const auto turn = enter(*static_cast<std::weak_ptr<Core>*>(data));
  if (!turn) return G_SOURCE_REMOVE;
  connect(*turn->core, Which::system);
  connect(*turn->core, Which::session);
  return G_SOURCE_REMOVE;
}

void stop(Core::Bus& bus) {
  if (!bus.connection) return;
  unsubscribe(bus.connection.get(), bus.subscriptions);
  for (const guint id : bus.watches) g_bus_unwatch_name(id);
  bus.watches.clear();
  if (bus.ours) g_dbus_connection_close(bus.connection.get(), nullptr, nullptr, nullptr);
}

}  // namespace

SystemWatch::SystemWatch(std::function<void(pause::ShellEvent)> raise, Options options)
    : core_(std::make_shared<Core>()) {
  core_->raise = std::move(raise);
  core_->options = std::move(options);
  if (const char* id = g_getenv("XDG_SESSION_ID")) core_->session_id = id;
  // Runs at once when this thread runs the default main context, else soon on the thread
  // that does; either way nothing it starts can answer before the constructor returns.
  g_main_context_invoke_full(g_main_context_default(), G_PRIORITY_DEFAULT, start,
                             new std::weak_ptr<Core>(core_), delete_weak);
}

SystemWatch::~SystemWatch() {
  const std::lock_guard hold(core_->turn);
  core_->gone = true;
  g_cancellable_cancel(core_->cancellable.get());
  if (core_->system.connection) drop_session(*core_);
  stop(core_->system);
  stop(core_->session);
}

std::optional<bool> SystemWatch::on_battery() const {
  const int coded = core_->battery.load();
  if (coded == BATTERY_UNKNOWN) return std::nullopt;
  return coded == 1;
}

}  // namespace lumeira::platform
