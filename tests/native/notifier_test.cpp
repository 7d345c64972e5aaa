// Prayer notifications over D-Bus against python3-dbusmock's notification daemon on a
// private session bus of each test's own (no service files, so nothing is started on
// demand): when they show and with what, what a reschedule takes away, the user's clicks,
// the Stop button's notification going with the adhan, and a daemon that is missing or
// restarts.

#include "adhan/notifier.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

#include "main_loop.hpp"
#include "platform/linux/glib_ptr.hpp"
#include "platform/linux/notifier.hpp"
#include "test_folder.hpp"

namespace {

using lumeira::adhan::Notification;
using lumeira::platform::CharPtr;
using lumeira::platform::DbusNotifier;
using lumeira::platform::ErrorSlot;
using lumeira::platform::ObjectPtr;
using lumeira::platform::VariantPtr;
using lumeira::testing::spin_until;
using lumeira::testing::TempFolder;
using lumeira::testing::write_file;

constexpr const char* SERVICE = "org.freedesktop.Notifications";
constexpr const char* OBJECT = "/org/freedesktop/Notifications";
constexpr const char* MOCK = "org.freedesktop.DBus.Mock";
// Debian's own interpreter: a python3 earlier on PATH may lack the module.
constexpr const char* PYTHON = "/usr/bin/python3";
constexpr const char* BUS_CONFIG_HEAD =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
)";
constexpr const char* BUS_CONFIG_TAIL = R"(  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
// How far from its time a notification may show.
constexpr std::int64_t TOLERANCE_MS = 1000;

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

class NotifierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto why = unusable(); !why.empty()) GTEST_SKIP() << why;
    // A session bus with no service folders: nothing is started on demand.
    write_file(folder_.path() / "bus.conf", std::string(BUS_CONFIG_HEAD) +
                                                "  <listen>unix:dir=" + folder_.path().string() +
                                                "</listen>\n" + BUS_CONFIG_TAIL);
    const std::string config = "--config-file=" + (folder_.path() / "bus.conf").string();
    const char* argv[] = {"dbus-daemon", config.c_str(), "--nofork", "--print-address=1", nullptr};
    ErrorSlot error;
    // Its only complaint as root is the file limit it may not raise.
    bus_.reset(g_subprocess_newv(argv,
                                 static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                                               G_SUBPROCESS_FLAGS_STDERR_SILENCE),
                                 error.out()));
    ASSERT_TRUE(bus_) << error.message();
    ObjectPtr<GDataInputStream> out(
        g_data_input_stream_new(g_subprocess_get_stdout_pipe(bus_.get())));
    CharPtr line(g_data_input_stream_read_line(out.get(), nullptr, nullptr, error.out()));
    ASSERT_TRUE(line) << "the bus did not say its address: " << error.message();
    address_ = line.get();

    connection_.reset(g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, error.out()));
    ASSERT_TRUE(connection_) << error.message();
    // Every call the daemon takes, as it takes it.
    subscription_ = g_dbus_connection_signal_subscribe(
        connection_.get(), nullptr, MOCK, "MethodCalled", OBJECT, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
           GVariant* parameters, gpointer self) {
          const gchar* method = nullptr;
          GVariant* args = nullptr;
          g_variant_get(parameters, "(&s@av)", &method, &args);
          static_cast<NotifierTest*>(self)->calls_.push_back({method, VariantPtr(args), now_ms()});
        },
        this, nullptr);
  }

  void TearDown() override {
    notifier_.reset();
    stop_daemon();
    if (connection_) {
      g_dbus_connection_signal_unsubscribe(connection_.get(), subscription_);
      g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
    }
    if (bus_) {
      g_subprocess_send_signal(bus_.get(), SIGTERM);
      g_subprocess_wait(bus_.get(), nullptr, nullptr);
    }
  }

  bool daemon_on_bus() {
    VariantPtr reply(g_dbus_connection_call_sync(
        connection_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", SERVICE), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr));
    gboolean owned = FALSE;
    if (reply) g_variant_get(reply.get(), "(b)", &owned);
    return owned;
  }

  // The notification daemon, offering the Stop button's actions and reading markup in bodies.
  void start_daemon() {
    ObjectPtr<GSubprocessLauncher> launcher(
        g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDOUT_SILENCE));
    g_subprocess_launcher_setenv(launcher.get(), "DBUS_SESSION_BUS_ADDRESS", address_.c_str(),
                                 TRUE);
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

  DbusNotifier& notifier() {
    if (!notifier_) {
      notifier_ = std::make_unique<DbusNotifier>(
          [this](std::string_view argument) {
            activated_.emplace_back(argument);
            activated_on_.push_back(std::this_thread::get_id());
          },
          DbusNotifier::Options{[this](std::string_view text) {
                                  std::lock_guard guard(log_lock_);
                                  log_.emplace_back(text);
                                },
                                address_, [this] { return now_ms() + clock_offset_ms_; }});
    }
    return *notifier_;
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
        connection_.get(), SERVICE, OBJECT, MOCK, "EmitSignal",
        g_variant_new("(sssav)", SERVICE, member, signature.c_str(), &args), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, error.out()));
    EXPECT_TRUE(reply) << error.message();
  }
  void act(guint32 id, const char* action) {
    emit("ActionInvoked", g_variant_new("(us)", id, action));
  }
  bool wait_activated(std::size_t count) {
    return spin_until([&] { return activated_.size() >= count; }, 10'000);
  }

  std::vector<std::string> log() {
    std::lock_guard guard(log_lock_);
    return log_;
  }

  struct Call {
    std::string method;
    VariantPtr args;
    std::int64_t at_ms;
  };

  TempFolder folder_;
  ObjectPtr<GSubprocess> bus_;
  ObjectPtr<GSubprocess> daemon_;
  std::string address_;
  ObjectPtr<GDBusConnection> connection_;
  guint subscription_ = 0;
  std::vector<Call> calls_;
  std::unique_ptr<DbusNotifier> notifier_;
  std::vector<std::string> activated_;
  std::vector<std::thread::id> activated_on_;
  std::mutex log_lock_;
  std::vector<std::string> log_;
  std::atomic<std::int64_t> clock_offset_ms_{0};
};

// Each notification shows once at its time by the wall clock, and says what it should.
TEST_F(NotifierTest, ShowsEachOnceAtItsTime) {
  start_daemon();
  const std::int64_t now = now_ms();
  const Notification fajr{"fajr", now + 1500, "الفجر", "Fajr & <the dawn>", "أوقف الأذان"};
  const Notification dhuhr{"dhuhr", now + 2500, "Dhuhr", "Time for Dhuhr", std::nullopt};
  const auto scheduled = notifier().replace({fajr, dhuhr});
  EXPECT_EQ(scheduled.count, 2u);
  EXPECT_FALSE(scheduled.error);

  ASSERT_TRUE(wait_shown(2));
  const auto all = shown();
  ASSERT_EQ(all.size(), 2u);
  const auto& a = all[0];
  EXPECT_NEAR(a.at_ms, fajr.at_ms, TOLERANCE_MS);
  EXPECT_EQ(a.app, "Lumeira");
  EXPECT_EQ(a.replaces, 0u);
  EXPECT_EQ(a.icon, "com.lumeira.app");
  EXPECT_EQ(a.summary, "الفجر");
  // The daemon reads markup in bodies, so the text's own '&' and '<' are escaped.
  EXPECT_EQ(a.body, "Fajr &amp; &lt;the dawn&gt;");
  EXPECT_EQ(a.actions, (std::vector<std::string>{"default", "", "stop", "أوقف الأذان"}));
  EXPECT_EQ(a.hints, (std::map<std::string, std::string>{{"desktop-entry", "'com.lumeira.app'"},
                                                         {"resident", "true"},
                                                         {"suppress-sound", "true"},
                                                         {"urgency", "byte 0x02"}}));
  EXPECT_EQ(a.expire, 0);

  const auto& b = all[1];
  EXPECT_NEAR(b.at_ms, dhuhr.at_ms, TOLERANCE_MS);
  EXPECT_EQ(b.summary, "Dhuhr");
  EXPECT_EQ(b.actions, (std::vector<std::string>{"default", ""}));
  EXPECT_EQ(b.hints, (std::map<std::string, std::string>{{"desktop-entry", "'com.lumeira.app'"},
                                                         {"suppress-sound", "true"}}));
  EXPECT_EQ(b.expire, -1);

  // A reschedule that still holds them shows neither again; one long past is not armed.
  const Notification old{"asr", now_ms() - 10 * 60'000, "Asr", "", std::nullopt};
  const Notification maghrib{"maghrib", now_ms() + 500, "Maghrib", "", std::nullopt};
  EXPECT_EQ(notifier().replace({old, fajr, dhuhr, maghrib}).count, 1u);
  ASSERT_TRUE(wait_shown(3));
  EXPECT_EQ(shown().size(), 3u);
  EXPECT_EQ(shown()[2].summary, "Maghrib");
  EXPECT_TRUE(log().empty());
}

// A reschedule takes the earlier timers away: what it replaced never shows.
TEST_F(NotifierTest, ReplaceTakesTheEarlierScheduleAway) {
  start_daemon();
  const std::int64_t now = now_ms();
  EXPECT_EQ(notifier()
                .replace({{"asr", now + 1000, "Asr", "", std::nullopt},
                          {"isha", now + 1200, "Isha", "", std::nullopt}})
                .count,
            2u);
  EXPECT_EQ(notifier().replace({}).count, 0u);
  EXPECT_EQ(notifier().replace({{"maghrib", now + 2000, "Maghrib", "", std::nullopt}}).count, 1u);
  // Had either earlier one stayed armed, it would have come first.
  ASSERT_TRUE(wait_shown(1));
  ASSERT_EQ(shown().size(), 1u);
  EXPECT_EQ(shown()[0].summary, "Maghrib");
  EXPECT_NEAR(shown()[0].at_ms, now + 2000, TOLERANCE_MS);
}

// The wall clock set back after the schedule was made: the timer comes early by the
// monotonic clock, waits for the rest, and shows at the time the wall clock says.
TEST_F(NotifierTest, WaitsForTheWallClock) {
  start_daemon();
  const std::int64_t at = now_ms() + 1000;
  EXPECT_EQ(notifier().replace({{"fajr", at, "Fajr", "", std::nullopt}}).count, 1u);
  clock_offset_ms_ = -1500;
  ASSERT_TRUE(wait_shown(1));
  EXPECT_NEAR(shown()[0].at_ms, at + 1500, TOLERANCE_MS);
}

// Clicks and the Stop button reach `activate` on the thread running the main loop, for the
// notifications this notifier showed and only while they are on screen; the Stop button's
// notification goes when the adhan stops.
TEST_F(NotifierTest, ActionsAndClosing) {
  start_daemon();
  const std::int64_t now = now_ms();
  notifier().replace({{"fajr", now + 200, "Fajr", "", "Stop adhan"},
                      {"dhuhr", now + 400, "Dhuhr", "", std::nullopt},
                      {"asr", now + 600, "Asr", "", std::nullopt}});
  ASSERT_TRUE(wait_shown(3));
  // The daemon numbers its notifications from 1, in the order they came.
  ASSERT_EQ(shown()[0].summary, "Fajr");
  ASSERT_EQ(shown()[1].summary, "Dhuhr");
  ASSERT_EQ(shown()[2].summary, "Asr");

  act(1, "stop");
  act(1, "default");
  act(2, "default");
  act(99, "default");  // not ours
  act(2, "snooze");    // not an action of ours
  act(3, "default");
  ASSERT_TRUE(wait_activated(4));
  EXPECT_EQ(activated_, (std::vector<std::string>{"lumeira:stop", "lumeira:open", "lumeira:open",
                                                  "lumeira:open"}));
  for (const auto& thread : activated_on_) EXPECT_EQ(thread, std::this_thread::get_id());

  // Only the notification with the button goes with the adhan.
  notifier().adhan_stopped();
  ASSERT_TRUE(spin_until([&] { return !closed().empty(); }));
  EXPECT_EQ(closed(), (std::vector<guint32>{1}));
  // The daemon closed the second one itself.
  emit("NotificationClosed", g_variant_new("(uu)", 2u, 2u));
  activated_.clear();
  act(1, "stop");
  act(2, "default");
  act(3, "default");  // still on screen: heard, and after the two before it
  ASSERT_TRUE(wait_activated(1));
  EXPECT_EQ(activated_, (std::vector<std::string>{"lumeira:open"}));
}

// No daemon: allowed() cannot tell, and a reschedule says why and arms nothing. A daemon that
// comes back (under a new unique name) is found at the next reschedule, and its signals are
// heard, for its own notifications only.
TEST_F(NotifierTest, DaemonMissingThenBack) {
  start_daemon();
  EXPECT_EQ(notifier().allowed(), std::optional<bool>(true));
  // Isha shows; Fajr is due after the daemon has gone.
  const std::int64_t now = now_ms();
  const auto before = notifier().replace({{"isha", now + 200, "Isha", "", std::nullopt},
                                          {"fajr", now + 2500, "Fajr", "", std::nullopt}});
  EXPECT_EQ(before.count, 2u);
  ASSERT_TRUE(wait_shown(1));
  // Heard only once the daemon's answer (Isha's id) has reached the notifier.
  act(1, "default");
  ASSERT_TRUE(wait_activated(1));
  activated_.clear();
  stop_daemon();
  EXPECT_TRUE(spin_until([&] { return !log().empty(); }, 10'000));
  ASSERT_EQ(log().size(), 1u);
  EXPECT_EQ(log()[0].rfind("prayer notification fajr not shown: ", 0), 0u) << log()[0];

  EXPECT_EQ(notifier().allowed(), std::nullopt);
  const auto none = notifier().replace({{"dhuhr", now_ms() + 300, "Dhuhr", "", std::nullopt}});
  EXPECT_EQ(none.count, 0u);
  EXPECT_EQ(none.error, "org.freedesktop.Notifications is not on the session bus");
  EXPECT_EQ(notifier().failure_hint(), "no notification service?");

  start_daemon();
  EXPECT_EQ(notifier().allowed(), std::optional<bool>(true));
  // The new daemon's notification 1 is some other program's: Isha's id went with the old one.
  act(1, "default");
  const auto back = notifier().replace({{"asr", now_ms() + 500, "Asr", "", "Stop adhan"}});
  EXPECT_EQ(back.count, 1u);
  EXPECT_FALSE(back.error);
  ASSERT_TRUE(wait_shown(1));
  // Dhuhr, asked for while there was no daemon, never showed.
  ASSERT_EQ(shown().size(), 1u);
  EXPECT_EQ(shown()[0].summary, "Asr");
  act(1, "stop");
  ASSERT_TRUE(wait_activated(1));
  EXPECT_EQ(activated_, std::vector<std::string>{"lumeira:stop"});
}

// No session bus at all.
TEST(NotifierNoBus, SaysSo) {
  TempFolder folder;
  DbusNotifier notifier([](std::string_view) {},
                        {{}, "unix:path=" + (folder.path() / "no-bus").string(), {}});
  EXPECT_EQ(notifier.allowed(), std::nullopt);
  const auto scheduled = notifier.replace({{"fajr", now_ms() + 60'000, "Fajr", "", std::nullopt}});
  EXPECT_EQ(scheduled.count, 0u);
  ASSERT_TRUE(scheduled.error);
  EXPECT_EQ(scheduled.error->rfind("no session bus: ", 0), 0u) << *scheduled.error;
  notifier.adhan_stopped();
}

}  // namespace
