#include "platform/linux/notifier.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <utility>

#include "platform/linux/glib_ptr.hpp"
#include "system/data_folder.hpp"

namespace lumeira::platform {
namespace {

// The freedesktop notifications protocol, version 1.2.
constexpr const char* SERVICE = "org.freedesktop.Notifications";
constexpr const char* OBJECT = "/org/freedesktop/Notifications";
constexpr const char* INTERFACE = "org.freedesktop.Notifications";
constexpr guint8 URGENCY_CRITICAL = 2;

constexpr const char* APP_NAME = "Lumeira";

// No call on the bus may hold a thread longer than this.
constexpr int CALL_TIMEOUT_MS = 2000;
// A timer looks at the wall clock again at least this often.
constexpr std::int64_t LONGEST_WAIT_MS = 60'000;
// A timer this close to its time shows the notification rather than waiting once more.
constexpr std::int64_t EARLY_MS = 20;
// A notification this far past its time (the computer slept through it) is not shown: a
// prayer's notification minutes late would tell the wrong time, and the reschedule after
// the wake-up decides what comes next.
constexpr std::int64_t LATE_LIMIT_MS = 60'000;

// GLib wants valid UTF-8 in every string it sends.
std::string valid_utf8(const std::string& text) {
  CharPtr valid(g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size())));
  return valid.get();
}

}  // namespace

struct DbusNotifier::Core {
  using Key = std::pair<std::string, std::int64_t>;  // a notification's tag and time

  Activate activate;
  Options options;

  std::mutex lock;
  bool gone = false;
  ObjectPtr<GDBusConnection> connection;
  std::vector<guint> subscriptions;  // on `connection`
  std::vector<SourcePtr> armed;
  bool markup = false;            // the service reads markup in bodies
  std::map<guint32, bool> shown;  // the notifications on screen: id, and whether with the button
  std::set<Key> fired;            // notifications shown lately, never shown twice
  std::uint64_t stops = 0;        // adhan_stopped calls so far

  void say(std::string_view text) const {
    if (options.log) options.log(text);
  }
  std::int64_t now_ms() const {
    return options.wall_ms ? options.wall_ms() : g_get_real_time() / 1000;
  }
};

namespace {

using Core = DbusNotifier::Core;

// What a timer and a Notify call in flight carry.
struct Timer {
  std::weak_ptr<Core> core;
  adhan::Notification notification;
};
struct Sent {
  std::weak_ptr<Core> core;
  std::string tag;
  bool stop = false;
  std::uint64_t stops = 0;  // Core::stops when it was sent
};
struct Subscribing {
  std::weak_ptr<Core> core;
  ObjectPtr<GDBusConnection> connection;
};

void close_notifications(GDBusConnection* connection, const std::vector<guint32>& ids) {
  for (const guint32 id : ids) {
    // No reply handler: GDBus sends the call with NO_REPLY_EXPECTED.
    g_dbus_connection_call(connection, SERVICE, OBJECT, INTERFACE, "CloseNotification",
                           g_variant_new("(u)", id), nullptr, G_DBUS_CALL_FLAGS_NONE,
                           CALL_TIMEOUT_MS, nullptr, nullptr, nullptr);
  }
}

void on_service_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                       const gchar* member, GVariant* parameters, gpointer data) {
  const auto core = static_cast<std::weak_ptr<Core>*>(data)->lock();
  if (!core) return;
  const std::string_view name = member;
  if (name == "ActionInvoked" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
    guint32 id = 0;
    const gchar* action = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &action);
    std::string_view argument;
    if (std::string_view(action) == "default") {
      argument = adhan::OPEN_ARGUMENT;
    } else if (std::string_view(action) == "stop") {
      argument = adhan::STOP_ARGUMENT;
    } else {
      return;
    }
    {
      std::lock_guard guard(core->lock);
      if (core->gone || !core->shown.contains(id)) return;
    }
    if (core->activate) core->activate(argument);
  } else if (name == "NotificationClosed" &&
             g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
    guint32 id = 0;
    guint32 reason = 0;
    g_variant_get(parameters, "(uu)", &id, &reason);
    std::lock_guard guard(core->lock);
    core->shown.erase(id);
  } else if (name == "NameOwnerChanged") {
    // The daemon went or another took its place: its ids are no longer ours, and the next
    // one numbers its own notifications (and other programs') afresh. ActionInvoked goes to
    // every listener, so a stale id could match another program's notification.
    std::lock_guard guard(core->lock);
    core->shown.clear();
  }
}

// On the user-interface thread, so that the service's signals are handled there.
gboolean subscribe(gpointer data) {
  auto& job = *static_cast<Subscribing*>(data);
  const auto core = job.core.lock();
  if (!core) return G_SOURCE_REMOVE;
  std::vector<guint> ids;
  for (const char* member : {"ActionInvoked", "NotificationClosed"}) {
    ids.push_back(g_dbus_connection_signal_subscribe(
        job.connection.get(), SERVICE, INTERFACE, member, OBJECT, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        on_service_signal, new std::weak_ptr<Core>(core),
        [](gpointer weak) { delete static_cast<std::weak_ptr<Core>*>(weak); }));
  }
  ids.push_back(g_dbus_connection_signal_subscribe(
      job.connection.get(), "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
      "/org/freedesktop/DBus", SERVICE, G_DBUS_SIGNAL_FLAGS_NONE, on_service_signal,
      new std::weak_ptr<Core>(core),
      [](gpointer weak) { delete static_cast<std::weak_ptr<Core>*>(weak); }));
  {
    std::lock_guard guard(core->lock);
    if (!core->gone && core->connection.get() == job.connection.get()) {
      core->subscriptions = std::move(ids);
      ids.clear();
    }
  }
  // The connection was replaced or the notifier went meanwhile.
  for (const guint id : ids) g_dbus_connection_signal_unsubscribe(job.connection.get(), id);
  return G_SOURCE_REMOVE;
}

// The connection to the session bus, made again when there is none or it has closed (the
// bus went away). Our own connection rather than GIO's shared one: that one ends the
// process when the bus closes. Null with `error` set when the bus cannot be reached.
ObjectPtr<GDBusConnection> bus(const std::shared_ptr<Core>& core, std::string& error) {
  {
    std::lock_guard guard(core->lock);
    if (core->gone) {
      error = "the notifier is gone";
      return nullptr;
    }
    if (core->connection && !g_dbus_connection_is_closed(core->connection.get())) {
      return ObjectPtr<GDBusConnection>(G_DBUS_CONNECTION(g_object_ref(core->connection.get())));
    }
  }
  ErrorSlot failure;
  CharPtr address(core->options.bus_address ? g_strdup(core->options.bus_address->c_str())
                                            : g_dbus_address_get_for_bus_sync(
                                                  G_BUS_TYPE_SESSION, nullptr, failure.out()));
  ObjectPtr<GDBusConnection> made;
  if (address) {
    made.reset(g_dbus_connection_new_for_address_sync(
        address.get(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, failure.out()));
  }
  if (!made) {
    error = std::string("no session bus: ") + failure.message();
    return nullptr;
  }

  ObjectPtr<GDBusConnection> old;
  std::vector<guint> old_subscriptions;
  {
    std::lock_guard guard(core->lock);
    if (core->connection && !g_dbus_connection_is_closed(core->connection.get())) {
      // Another thread connected meanwhile: use its connection.
      g_dbus_connection_close(made.get(), nullptr, nullptr, nullptr);
      return ObjectPtr<GDBusConnection>(G_DBUS_CONNECTION(g_object_ref(core->connection.get())));
    }
    old = std::exchange(core->connection,
                        ObjectPtr<GDBusConnection>(G_DBUS_CONNECTION(g_object_ref(made.get()))));
    old_subscriptions = std::exchange(core->subscriptions, {});
    // The ids on screen belonged to the service of the old connection.
    core->shown.clear();
  }
  for (const guint id : old_subscriptions) g_dbus_connection_signal_unsubscribe(old.get(), id);
  g_main_context_invoke_full(
      g_main_context_default(), G_PRIORITY_DEFAULT, subscribe,
      new Subscribing{core,
                      ObjectPtr<GDBusConnection>(G_DBUS_CONNECTION(g_object_ref(made.get())))},
      [](gpointer job) { delete static_cast<Subscribing*>(job); });
  return made;
}

// The service's capabilities, or why it cannot be asked. Calling it starts a service that
// the bus starts on demand, as many notification daemons are.
std::optional<std::vector<std::string>> capabilities(GDBusConnection* connection,
                                                     std::string& error) {
  ErrorSlot failure;
  VariantPtr reply(g_dbus_connection_call_sync(
      connection, SERVICE, OBJECT, INTERFACE, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
      G_DBUS_CALL_FLAGS_NONE, CALL_TIMEOUT_MS, nullptr, failure.out()));
  if (!reply) {
    if (g_error_matches(failure.get(), G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
        g_error_matches(failure.get(), G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER)) {
      error = std::string(SERVICE) + " is not on the session bus";
    } else {
      error = std::string(SERVICE) + " did not answer: " + failure.message();
    }
    return std::nullopt;
  }
  std::vector<std::string> out;
  GVariantIter* names = nullptr;
  g_variant_get(reply.get(), "(as)", &names);
  const gchar* name = nullptr;
  while (g_variant_iter_next(names, "&s", &name)) out.emplace_back(name);
  g_variant_iter_free(names);
  return out;
}

void on_notified(GObject* source, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<Sent> sent(static_cast<Sent*>(data));
  ErrorSlot failure;
  VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, failure.out()));
  const auto core = sent->core.lock();
  if (!core) return;
  if (!reply) {
    core->say("prayer notification " + sent->tag + " not shown: " + failure.message());
    return;
  }
  guint32 id = 0;
  g_variant_get(reply.get(), "(u)", &id);
  {
    std::lock_guard guard(core->lock);
    if (core->gone) return;
    // With its button it stays on screen until the adhan stops; when the adhan stopped while
    // it was on its way, it goes at once.
    if (!sent->stop || core->stops == sent->stops) {
      core->shown[id] = sent->stop;
      return;
    }
  }
  close_notifications(G_DBUS_CONNECTION(source), {id});
}

// Sends the notification; the caller holds core->lock.
void notify(const std::shared_ptr<Core>& core, GDBusConnection* connection,
            const adhan::Notification& n) {
  const bool stop = n.stop_label.has_value();
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&actions, "s", "default");
  g_variant_builder_add(&actions, "s", "");
  if (stop) {
    g_variant_builder_add(&actions, "s", "stop");
    g_variant_builder_add(&actions, "s", valid_utf8(*n.stop_label).c_str());
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(system::APP_ID));
  // The adhan is the sound.
  g_variant_builder_add(&hints, "{sv}", "suppress-sound", g_variant_new_boolean(TRUE));
  if (stop) {
    g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(URGENCY_CRITICAL));
    g_variant_builder_add(&hints, "{sv}", "resident", g_variant_new_boolean(TRUE));
  }
  std::string body = valid_utf8(n.body);
  if (core->markup) body = CharPtr(g_markup_escape_text(body.c_str(), -1)).get();
  const gint32 expire = stop ? 0 : -1;  // with the button: until acted on; else the server's
  // GDBus calls on_notified exactly once, which takes this back.
  auto sent = std::make_unique<Sent>(Sent{core, n.tag, stop, core->stops});
  g_dbus_connection_call(
      connection, SERVICE, OBJECT, INTERFACE, "Notify",
      g_variant_new("(susssasa{sv}i)", APP_NAME, 0u, system::APP_ID, valid_utf8(n.title).c_str(),
                    body.c_str(), &actions, &hints, expire),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, CALL_TIMEOUT_MS, nullptr, on_notified,
      sent.release());
}

// A timer's turn, on the user-interface thread: early (the monotonic clock ran ahead of the
// wall clock), it waits for the rest; on time, it shows its notification once.
gboolean on_timer(gpointer data) {
  const auto& timer = *static_cast<Timer*>(data);
  const auto core = timer.core.lock();
  if (!core) return G_SOURCE_REMOVE;
  GSource* self = g_main_current_source();
  const auto& n = timer.notification;
  std::string late;
  {
    std::lock_guard guard(core->lock);
    // A reschedule on another thread disarmed it while it was being dispatched.
    if (core->gone || g_source_is_destroyed(self)) return G_SOURCE_REMOVE;
    const std::int64_t now = core->now_ms();
    if (n.at_ms - now > EARLY_MS) {
      g_source_set_ready_time(
          self, g_get_monotonic_time() + std::min(n.at_ms - now, LONGEST_WAIT_MS) * 1000);
      return G_SOURCE_CONTINUE;
    }
    std::erase_if(core->armed, [self](const SourcePtr& s) { return s.get() == self; });
    if (now - n.at_ms > LATE_LIMIT_MS) {
      late = std::to_string((now - n.at_ms) / 1000);
    } else if (core->fired.insert({n.tag, n.at_ms}).second) {
      if (core->connection && !g_dbus_connection_is_closed(core->connection.get())) {
        notify(core, core->connection.get(), n);
        return G_SOURCE_REMOVE;
      }
    } else {
      return G_SOURCE_REMOVE;
    }
  }
  if (!late.empty()) {
    core->say("prayer notification " + n.tag + " not shown: " + late + " s late");
    return G_SOURCE_REMOVE;
  }
  // The bus went away since the reschedule: connect again.
  std::string error;
  const auto connection = bus(core, error);
  if (!connection) {
    core->say("prayer notification " + n.tag + " not shown: " + error);
    return G_SOURCE_REMOVE;
  }
  std::lock_guard guard(core->lock);
  notify(core, connection.get(), n);
  return G_SOURCE_REMOVE;
}

// A source that is only a ready time, moved by its callback.
gboolean dispatch_timer(GSource*, GSourceFunc callback, gpointer data) { return callback(data); }
GSourceFuncs TIMER_FUNCS = {nullptr, nullptr, dispatch_timer, nullptr, nullptr, nullptr};

// Arms a timer for `n`; the caller holds core->lock.
void arm(const std::shared_ptr<Core>& core, const adhan::Notification& n, std::int64_t now) {
  SourcePtr source(g_source_new(&TIMER_FUNCS, sizeof(GSource)));
  g_source_set_callback(source.get(), on_timer, new Timer{core, n},
                        [](gpointer timer) { delete static_cast<Timer*>(timer); });
  const std::int64_t wait = std::clamp<std::int64_t>(n.at_ms - now, 0, LONGEST_WAIT_MS);
  g_source_set_ready_time(source.get(), g_get_monotonic_time() + wait * 1000);
  g_source_attach(source.get(), g_main_context_default());
  core->armed.push_back(std::move(source));
}

void disarm(Core& core) {
  for (const auto& source : core.armed) g_source_destroy(source.get());
  core.armed.clear();
}

}  // namespace

DbusNotifier::DbusNotifier(Activate activate, Options options) : core_(std::make_shared<Core>()) {
  core_->activate = std::move(activate);
  core_->options = std::move(options);
}

DbusNotifier::~DbusNotifier() {
  std::lock_guard serial(replacing_);
  ObjectPtr<GDBusConnection> connection;
  std::vector<guint> subscriptions;
  {
    std::lock_guard guard(core_->lock);
    core_->gone = true;
    disarm(*core_);
    connection = std::move(core_->connection);
    subscriptions = std::move(core_->subscriptions);
  }
  if (connection) {
    for (const guint id : subscriptions) g_dbus_connection_signal_unsubscribe(connection.get(), id);
    g_dbus_connection_close(connection.get(), nullptr, nullptr, nullptr);
  }
}

adhan::Notifier::Scheduled DbusNotifier::replace(
    const std::vector<adhan::Notification>& notifications) {
  std::lock_guard serial(replacing_);
  {
    // Nothing of the old schedule shows from here on, whatever the service answers.
    std::lock_guard guard(core_->lock);
    disarm(*core_);
  }
  std::string error;
  const auto connection = bus(core_, error);
  if (!connection) return {0, error};
  const auto caps = capabilities(connection.get(), error);
  if (!caps) return {0, error};

  std::lock_guard guard(core_->lock);
  core_->markup = std::find(caps->begin(), caps->end(), "body-markup") != caps->end();
  const std::int64_t now = core_->now_ms();
  // Only a notification within LATE_LIMIT_MS of its time may come back in a schedule.
  std::erase_if(core_->fired,
                [now](const Core::Key& key) { return now - key.second > 2 * LATE_LIMIT_MS; });
  std::size_t count = 0;
  for (const auto& n : notifications) {
    if (now - n.at_ms > LATE_LIMIT_MS || core_->fired.contains({n.tag, n.at_ms})) continue;
    arm(core_, n, now);
    ++count;
  }
  return {count, std::nullopt};
}

std::optional<bool> DbusNotifier::allowed() {
  std::string error;
  const auto connection = bus(core_, error);
  if (!connection) return std::nullopt;
  ErrorSlot failure;
  VariantPtr reply(g_dbus_connection_call_sync(
      connection.get(), SERVICE, OBJECT, INTERFACE, "GetServerInformation", nullptr,
      G_VARIANT_TYPE("(ssss)"), G_DBUS_CALL_FLAGS_NONE, CALL_TIMEOUT_MS, nullptr, failure.out()));
  if (!reply) return std::nullopt;
  return true;
}

void DbusNotifier::adhan_stopped() {
  std::vector<guint32> ids;
  ObjectPtr<GDBusConnection> connection;
  {
    std::lock_guard guard(core_->lock);
    ++core_->stops;
    for (auto it = core_->shown.begin(); it != core_->shown.end();) {
      if (it->second) {
        ids.push_back(it->first);
        it = core_->shown.erase(it);
      } else {
        ++it;
      }
    }
    if (ids.empty() || !core_->connection) return;
    connection.reset(G_DBUS_CONNECTION(g_object_ref(core_->connection.get())));
  }
  close_notifications(connection.get(), ids);
}

}  // namespace lumeira::platform
