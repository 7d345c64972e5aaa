#pragma once
// python3-dbusmock's notification daemon on a private session bus of a test's own (no
// service files, so nothing is started on demand): every call it takes, as it takes it, and
// the signals a user's clicks would send.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "main_loop.hpp"
#include "private_bus.hpp"
#include "platform/linux/glib_ptr.hpp"
#include "test_folder.hpp"

namespace lumeira::testing {

using platform::CharPtr;
using platform::ErrorSlot;
using platform::ObjectPtr;
using platform::VariantPtr;

constexpr const char* SERVICE = "org.freedesktop.Notifications";
constexpr const char* OBJECT = "/org/freedesktop/Notifications";
std::int64_t now_ms() { return g_get_real_time() / 1000; }

// Why this machine cannot run these tests, or empty when it can.
std::string unusable() {
  if (CharPtr found(g_find_program_in_path("dbus-daemon")); !found) return "no dbus-daemon";
  gint status = 0;
  const char* check[] = {PYTHON, "-c", "import dbusmock", nullptr};
  if (!g_spawn_sync(nullptr, const_cast<char**>(check), nullptr, G_SPAWN_STDERR_TO_DEV_NULL,
                    nullptr, nullptr, nullptr, nullptr, &status, nullptr) ||
      !g_spawn_check_wait_status(status, nullptr)) {
    return "python3-dbusmock is not installed";
  }
  return {};
}

// A Notify call as the daemon received it.
struct Shown {
  std::int64_t at_ms = 0;  // when the test heard of it
  std::string app, icon, summary, body;
  guint32 replaces = 0;
  std::vector<std::string> actions;
  std::map<std::string, std::string> hints;  // values as GVariant text, with their types
  gint32 expire = 0;
};

Shown read_notify(GVariant* args, std::int64_t at_ms) {
  Shown out;
  out.at_ms = at_ms;
  const auto arg = [args](gsize i) {
    return VariantPtr(g_variant_get_variant(VariantPtr(g_variant_get_child_value(args, i)).get()));
  };
  out.app = g_variant_get_string(arg(0).get(), nullptr);
  out.replaces = g_variant_get_uint32(arg(1).get());
  out.icon = g_variant_get_string(arg(2).get(), nullptr);
  out.summary = g_variant_get_string(arg(3).get(), nullptr);
  out.body = g_variant_get_string(arg(4).get(), nullptr);
  const auto actions = arg(5);
  for (gsize i = 0; i < g_variant_n_children(actions.get()); ++i) {
    out.actions.emplace_back(g_variant_get_string(
        VariantPtr(g_variant_get_child_value(actions.get(), i)).get(), nullptr));
  }
  const auto hints = arg(6);
  GVariantIter iter;
  g_variant_iter_init(&iter, hints.get());
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
    const VariantPtr owned(value);
    out.hints[key] = CharPtr(g_variant_print(value, TRUE)).get();
  }
  out.expire = g_variant_get_int32(arg(7).get());
  return out;
}

class MockNotifications {
 public:
  /// Starts a bus listening in `folder`; the test fails when it cannot.
  void start_bus(const std::filesystem::path& folder) {
    bus_.start(folder);
    ASSERT_FALSE(bus_.address().empty());
    // Every call the daemon takes, as it takes it.
    subscription_ = g_dbus_connection_signal_subscribe(
        bus_.connection(), nullptr, MOCK, "MethodCalled", OBJECT, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
           GVariant* parameters, gpointer self) {
          const gchar* method = nullptr;
          GVariant* args = nullptr;
          g_variant_get(parameters, "(&s@av)", &method, &args);
          static_cast<MockNotifications*>(self)->calls_.push_back({method, VariantPtr(args), now_ms()});
        },
        this, nullptr);
  }

  ~MockNotifications() {
    stop_daemon();
    if (subscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_.connection(), subscription_);
  }

  const std::string& address() const { return bus_.address(); }
  /// The bus itself, for the other services a test puts on it.
  const PrivateBus& private_bus() const { return bus_; }

  bool daemon_on_bus() { return bus_.owned(SERVICE); }

  // The notification daemon, offering the Stop button's actions and reading markup in bodies.
  void start_daemon() {
    ObjectPtr<GSubprocessLauncher> launcher(
        g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDOUT_SILENCE));
    g_subprocess_launcher_setenv(launcher.get(), "DBUS_SESSION_BUS_ADDRESS",
                                 bus_.address().c_str(), TRUE);
    const char* argv[] = {PYTHON,         "-m",
                          "dbusmock",     "--session",
                          "--template",   "notification_daemon",
                          "--parameters", R"({"capabilities": "body body-markup actions"})",
                          nullptr};
    ErrorSlot error;
    daemon_.reset(g_subprocess_launcher_spawnv(launcher.get(), argv, error.out()));
    ASSERT_TRUE(daemon_) << error.message();
    ASSERT_TRUE(spin_until([this] { return daemon_on_bus(); })) << "the daemon did not start";
    calls_.clear();
  }

  void stop_daemon() {
    if (!daemon_) return;
    g_subprocess_send_signal(daemon_.get(), SIGTERM);
    g_subprocess_wait(daemon_.get(), nullptr, nullptr);
    daemon_.reset();
    EXPECT_TRUE(spin_until([this] { return !daemon_on_bus(); }));
  }

  std::vector<Shown> shown() const {
    std::vector<Shown> out;
    for (const auto& call : calls_) {
      if (call.method == "Notify") out.push_back(read_notify(call.args.get(), call.at_ms));
    }
    return out;
  }
  // The ids CloseNotification was called with.
  std::vector<guint32> closed() const {
    std::vector<guint32> out;
    for (const auto& call : calls_) {
      if (call.method != "CloseNotification") continue;
      VariantPtr id(
          g_variant_get_variant(VariantPtr(g_variant_get_child_value(call.args.get(), 0)).get()));
      // The template declares the id signed; the protocol (and the notifier) sends it unsigned.
      out.push_back(g_variant_is_of_type(id.get(), G_VARIANT_TYPE_INT32)
                        ? static_cast<guint32>(g_variant_get_int32(id.get()))
                        : g_variant_get_uint32(id.get()));
    }
    return out;
  }
  bool wait_shown(std::size_t count, int wait_ms = 10'000) {
    return spin_until([&] { return shown().size() >= count; }, wait_ms);
  }

  // The daemon emits a signal of the notifications' interface, as when the user acts.
  void emit(const char* member, GVariant* arguments) {
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE("av"));
    const VariantPtr tuple(g_variant_ref_sink(arguments));
    for (gsize i = 0; i < g_variant_n_children(tuple.get()); ++i) {
      g_variant_builder_add(&args, "v",
                            VariantPtr(g_variant_get_child_value(tuple.get(), i)).get());
    }
    const std::string tuple_type = g_variant_get_type_string(tuple.get());
    const std::string signature = tuple_type.substr(1, tuple_type.size() - 2);
    ErrorSlot error;
    VariantPtr reply(g_dbus_connection_call_sync(
        bus_.connection(), SERVICE, OBJECT, MOCK, "EmitSignal",
        g_variant_new("(sssav)", SERVICE, member, signature.c_str(), &args), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, error.out()));
    EXPECT_TRUE(reply) << error.message();
  }
  void act(guint32 id, const char* action) {
    emit("ActionInvoked", g_variant_new("(us)", id, action));
  }

  struct Call {
    std::string method;
    VariantPtr args;
    std::int64_t at_ms;
  };

 private:
  PrivateBus bus_;
  ObjectPtr<GSubprocess> daemon_;
  guint subscription_ = 0;
  std::vector<Call> calls_;
};

}  // namespace lumeira::testing
