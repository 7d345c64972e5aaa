#include "platform/linux/geoclue.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/linux/glib_ptr.hpp"
#include "system/data_folder.hpp"

namespace lumeira::platform {
namespace {

// GeoClue 2's D-Bus interface (GeoClue 2.4 and later).
constexpr const char* SERVICE = "org.freedesktop.GeoClue2";
constexpr const char* MANAGER_OBJECT = "/org/freedesktop/GeoClue2/Manager";
constexpr const char* MANAGER = "org.freedesktop.GeoClue2.Manager";
constexpr const char* CLIENT = "org.freedesktop.GeoClue2.Client";
constexpr const char* LOCATION = "org.freedesktop.GeoClue2.Location";
constexpr const char* PROPERTIES = "org.freedesktop.DBus.Properties";
// GClueAccuracyLevel: a city is all the nearest-city search needs, and the least a user
// gives away.
constexpr guint32 ACCURACY_CITY = 4;

// Reading the position and stopping the client come after the wait, outside its limit.
constexpr int AFTER_WAIT_TIMEOUT_MS = 5000;

constexpr const char* CLOSING = "the position was not asked for: Lumeira is closing";

struct ContextUnref {
  void operator()(GMainContext* context) const { g_main_context_unref(context); }
};
using ContextPtr = std::unique_ptr<GMainContext, ContextUnref>;

// The main context of one locate(), the thread's default while it runs, so that the
// client's signals are handled there.
class OwnContext {
 public:
  OwnContext() { g_main_context_push_thread_default(context_.get()); }
  ~OwnContext() {
    // What is still queued (a signal after the unsubscription) only frees its own data.
    while (g_main_context_iteration(context_.get(), FALSE)) {
    }
    g_main_context_pop_thread_default(context_.get());
  }
  OwnContext(const OwnContext&) = delete;
  OwnContext& operator=(const OwnContext&) = delete;
  GMainContext* get() const { return context_.get(); }

 private:
  ContextPtr context_{g_main_context_new()};
};

std::string seconds_text(std::chrono::milliseconds limit) {
  const auto seconds = (limit.count() + 999) / 1000;
  return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

// The service's own message, without GDBus's encoding of the remote error's name.
std::string system_text(const GError* error) {
  GError* copy = g_error_copy(error);
  g_dbus_error_strip_remote_error(copy);
  std::string text = copy->message;
  g_error_free(copy);
  return text;
}

}  // namespace

struct GeoClueLocator::Core {
  Options options;
  ObjectPtr<GCancellable> closing{g_cancellable_new()};
};

namespace {

using Core = GeoClueLocator::Core;

// One client of the service, from the connection to the stop.
class Attempt {
 public:
  explicit Attempt(const Core& core)
      : core_(core),
        deadline_(
            g_get_monotonic_time() +
            std::chrono::duration_cast<std::chrono::microseconds>(core.options.limit).count()) {}

  ~Attempt() {
    for (const guint id : subscriptions_)
      g_dbus_connection_signal_unsubscribe(connection_.get(), id);
    // A client left running would keep the service looking; if the program is closing,
    // closing the connection stops it as well.
    if (started_) {
      ErrorSlot ignored;
      VariantPtr(
          call(client_.c_str(), CLIENT, "Stop", nullptr, nullptr, AFTER_WAIT_TIMEOUT_MS, ignored));
    }
    if (connection_) g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
  }
  Attempt(const Attempt&) = delete;
  Attempt& operator=(const Attempt&) = delete;

  system::Located run() {
    if (g_cancellable_is_cancelled(core_.closing.get())) return std::string(CLOSING);
    if (auto why = connect()) return std::move(*why);
    if (auto why = make_client()) return std::move(*why);
    listen();
    ErrorSlot error;
    VariantPtr started(
        call(client_.c_str(), CLIENT, "Start", nullptr, nullptr, remaining_ms(), error));
    if (!started) return failure(error.get());
    started_ = true;
    if (auto why = wait()) return std::move(*why);
    return position();
  }

 private:
  int remaining_ms() const {
    const gint64 left = (deadline_ - g_get_monotonic_time()) / 1000;
    return static_cast<int>(std::clamp<gint64>(left, 1, G_MAXINT));
  }

  std::string timed_out() const {
    return "the location service gave no position within " + seconds_text(core_.options.limit);
  }

  std::string failure(const GError* error) const {
    if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED)) {
      return std::string(system::LOCATION_DENIED);
    }
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) return timed_out();
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return CLOSING;
    return system_text(error);
  }

  GVariant* call(const char* object, const char* interface, const char* method, GVariant* arguments,
                 const char* reply_type, int timeout_ms, ErrorSlot& error) const {
    return g_dbus_connection_call_sync(connection_.get(), SERVICE, object, interface, method,
                                       arguments, reply_type ? G_VARIANT_TYPE(reply_type) : nullptr,
                                       G_DBUS_CALL_FLAGS_NONE, timeout_ms, core_.closing.get(),
                                       error.out());
  }

  // A connection of this attempt's own: GIO's shared one would end the process if the
  // system bus went away, and a client of its own per attempt lets attempts overlap.
  std::optional<std::string> connect() {
    ErrorSlot error;
    CharPtr address(
        core_.options.system_bus_address
            ? g_strdup(core_.options.system_bus_address->c_str())
            : g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, core_.closing.get(), error.out()));
    if (address) {
      connection_.reset(g_dbus_connection_new_for_address_sync(
          address.get(),
          static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, core_.closing.get(), error.out()));
    }
    if (!connection_) return failure(error.get());
    return std::nullopt;
  }

  // The service starts on demand (it is bus-activated) and names a client for this
  // connection, which must say which application it is before it starts.
  std::optional<std::string> make_client() {
    ErrorSlot error;
    VariantPtr reply(
        call(MANAGER_OBJECT, MANAGER, "GetClient", nullptr, "(o)", remaining_ms(), error));
    if (!reply) return failure(error.get());
    const gchar* path = nullptr;
    g_variant_get(reply.get(), "(&o)", &path);
    client_ = path;
    if (auto why = set_property("DesktopId", g_variant_new_string(system::APP_ID))) return why;
    return set_property("RequestedAccuracyLevel", g_variant_new_uint32(ACCURACY_CITY));
  }

  std::optional<std::string> set_property(const char* name, GVariant* value) const {
    ErrorSlot error;
    VariantPtr set(call(client_.c_str(), PROPERTIES, "Set",
                        g_variant_new("(ssv)", CLIENT, name, value), nullptr, remaining_ms(),
                        error));
    if (!set) return failure(error.get());
    return std::nullopt;
  }

  static void on_location_updated(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                  const gchar*, GVariant* parameters, gpointer data) {
    auto& self = *static_cast<Attempt*>(data);
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(oo)"))) return;
    const gchar* fresh = nullptr;
    g_variant_get(parameters, "(&o&o)", nullptr, &fresh);
    if (std::string_view(fresh) != "/") self.location_ = fresh;
  }

  // The agent taking the permission back (the user switching location off) stops the
  // client: its Active turns false while the position is awaited.
  static void on_properties_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                    const gchar*, GVariant* parameters, gpointer data) {
    auto& self = *static_cast<Attempt*>(data);
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)"))) return;
    VariantPtr changed(g_variant_get_child_value(parameters, 1));
    gboolean active = TRUE;
    if (g_variant_lookup(changed.get(), "Active", "b", &active) && !active) self.revoked_ = true;
  }

  // Subscribed before Start, whose reply may come after the first position.
  void listen() {
    subscriptions_.push_back(g_dbus_connection_signal_subscribe(
        connection_.get(), SERVICE, CLIENT, "LocationUpdated", client_.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, on_location_updated, this, nullptr));
    subscriptions_.push_back(g_dbus_connection_signal_subscribe(
        connection_.get(), SERVICE, PROPERTIES, "PropertiesChanged", client_.c_str(), CLIENT,
        G_DBUS_SIGNAL_FLAGS_NONE, on_properties_changed, this, nullptr));
  }

  std::optional<std::string> wait() {
    bool out_of_time = false;
    SourcePtr limit(g_timeout_source_new(static_cast<guint>(remaining_ms())));
    g_source_set_callback(
        limit.get(),
        [](gpointer flag) -> gboolean {
          *static_cast<bool*>(flag) = true;
          return G_SOURCE_REMOVE;
        },
        &out_of_time, nullptr);
    g_source_attach(limit.get(), context_.get());
    // Wakes the loop when the locator closes.
    SourcePtr closing(g_cancellable_source_new(core_.closing.get()));
    g_source_set_callback(closing.get(), G_SOURCE_FUNC(+[](GCancellable*, gpointer) -> gboolean {
                            return G_SOURCE_REMOVE;
                          }),
                          nullptr, nullptr);
    g_source_attach(closing.get(), context_.get());

    const auto done = [&] {
      return location_ || revoked_ || out_of_time ||
             g_cancellable_is_cancelled(core_.closing.get());
    };
    while (!done()) g_main_context_iteration(context_.get(), TRUE);
    g_source_destroy(limit.get());
    g_source_destroy(closing.get());

    if (location_) return std::nullopt;
    if (g_cancellable_is_cancelled(core_.closing.get())) return CLOSING;
    if (revoked_) return std::string(system::LOCATION_DENIED);
    return timed_out();
  }

  std::variant<double, std::string> coordinate(const char* name) const {
    ErrorSlot error;
    VariantPtr reply(call(location_->c_str(), PROPERTIES, "Get",
                          g_variant_new("(ss)", LOCATION, name), "(v)", AFTER_WAIT_TIMEOUT_MS,
                          error));
    if (!reply) return failure(error.get());
    VariantPtr value;
    {
      GVariant* inner = nullptr;
      g_variant_get(reply.get(), "(v)", &inner);
      value.reset(inner);
    }
    if (!g_variant_is_of_type(value.get(), G_VARIANT_TYPE_DOUBLE)) {
      return "the location service answered a " + std::string(name) + " that is not a number";
    }
    return g_variant_get_double(value.get());
  }

  // Read before the client stops: a stopped client's location may go.
  system::Located position() const {
    const auto latitude = coordinate("Latitude");
    if (const auto* text = std::get_if<std::string>(&latitude)) return *text;
    const auto longitude = coordinate("Longitude");
    if (const auto* text = std::get_if<std::string>(&longitude)) return *text;
    const system::Position found{std::get<double>(latitude), std::get<double>(longitude)};
    // Never the numbers themselves in the text: it may reach the log.
    if (!system::on_earth(found))
      return std::string("the location service gave a position that is not on Earth");
    return found;
  }

  const Core& core_;
  const gint64 deadline_;  // monotonic microseconds
  OwnContext context_;
  ObjectPtr<GDBusConnection> connection_;
  std::string client_;
  std::vector<guint> subscriptions_;
  bool started_ = false;
  std::optional<std::string> location_;  // the object path of the position, once it came
  bool revoked_ = false;
};

}  // namespace

GeoClueLocator::GeoClueLocator() : GeoClueLocator(Options{}) {}

GeoClueLocator::GeoClueLocator(Options options) : core_(std::make_shared<Core>()) {
  core_->options = std::move(options);
}

GeoClueLocator::~GeoClueLocator() { close(); }

system::Located GeoClueLocator::locate() {
  Attempt attempt(*core_);
  return attempt.run();
}

void GeoClueLocator::close() { g_cancellable_cancel(core_->closing.get()); }

}  // namespace lumeira::platform
