// The system watch against python3-dbusmock's logind, UPower and screen savers, on two
// private buses of the test's own: one stands for the system bus, one for the session bus.

#include "platform/linux/system_watch.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "main_loop.hpp"
#include "mock_notifications.hpp"
#include "platform/linux/glib_ptr.hpp"
#include "test_folder.hpp"

namespace lumeira::pause {
// The events a watch raises, by name in failure messages.
void PrintTo(ShellEvent event, std::ostream* out) {
  switch (event) {
    case ShellEvent::pause:
      *out << "pause";
      return;
    case ShellEvent::resume:
      *out << "resume";
      return;
    case ShellEvent::power:
      *out << "power";
      return;
    default:
      *out << "event " << static_cast<int>(event);
  }
}
}  // namespace lumeira::pause

namespace lumeira::platform {
namespace {

using pause::ShellEvent;
using testing::MOCK;
using testing::PYTHON;
using testing::spin_until;
using testing::TempFolder;

constexpr const char* LOGIND = "org.freedesktop.login1";
constexpr const char* LOGIND_OBJECT = "/org/freedesktop/login1";
constexpr const char* LOGIND_MANAGER = "org.freedesktop.login1.Manager";
constexpr const char* LOGIND_SESSION = "org.freedesktop.login1.Session";
constexpr const char* SESSION_OBJECT = "/org/freedesktop/login1/session/c1";
constexpr const char* UPOWER = "org.freedesktop.UPower";
constexpr const char* UPOWER_OBJECT = "/org/freedesktop/UPower";
constexpr const char* FD_SAVER = "org.freedesktop.ScreenSaver";
constexpr const char* FD_SAVER_OBJECT = "/org/freedesktop/ScreenSaver";
constexpr const char* GNOME_SAVER = "org.gnome.ScreenSaver";
constexpr const char* GNOME_SAVER_OBJECT = "/org/gnome/ScreenSaver";
constexpr const char* PROPERTIES = "org.freedesktop.DBus.Properties";

// A private bus that also emits signals: through a dbusmock object as its name's owner, or
// from the test's own connection, which owns no name.
class PrivateBus : public testing::PrivateBus {
 public:
  // Has a dbusmock object emit a signal as its name's owner.
  void emit(const char* name, const char* object, const char* interface, const char* member,
            GVariant* argument) const {
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE("av"));
    std::string signature;
    if (argument != nullptr) {
      signature = g_variant_get_type_string(argument);
      g_variant_builder_add(&args, "v", argument);
    }
    call(name, object, MOCK, "EmitSignal",
         g_variant_new("(sssav)", interface, member, signature.c_str(), &args));
  }

  // Emits a signal from the test's own connection, which owns no name, and makes sure the bus
  // has routed it before anything the test sends afterwards.
  void emit_as_stranger(const char* object, const char* interface, const char* member,
                        GVariant* parameters) const {
    ErrorSlot error;
    ASSERT_TRUE(g_dbus_connection_emit_signal(connection(), nullptr, object, interface, member,
                                              parameters, error.out()))
        << error.message();
    ASSERT_TRUE(g_dbus_connection_flush_sync(connection(), nullptr, error.out()))
        << error.message();
  }
};

// One python3-dbusmock process, owning one name on one bus.
class Mock {
 public:
  Mock(const PrivateBus& bus, bool system, const char* name, std::vector<std::string> arguments)
      : bus_(bus), name_(name) {
    ObjectPtr<GSubprocessLauncher> launcher(
        g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDOUT_SILENCE));
    g_subprocess_launcher_setenv(launcher.get(),
                                 system ? "DBUS_SYSTEM_BUS_ADDRESS" : "DBUS_SESSION_BUS_ADDRESS",
                                 bus.address().c_str(), TRUE);
    std::vector<const char*> argv{PYTHON, "-m", "dbusmock", system ? "--system" : "--session"};
    for (const auto& argument : arguments) argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    ErrorSlot error;
    process_.reset(g_subprocess_launcher_spawnv(launcher.get(), argv.data(), error.out()));
    EXPECT_TRUE(process_) << error.message();
  }
  ~Mock() { stop(); }
  Mock(const Mock&) = delete;
  Mock& operator=(const Mock&) = delete;

  bool on_bus() const {
    return spin_until([this] { return bus_.owned(name_); }, 15'000);
  }
  void stop() {
    if (!process_) return;
    g_subprocess_send_signal(process_.get(), SIGTERM);
    g_subprocess_wait(process_.get(), nullptr, nullptr);
    process_.reset();
    EXPECT_TRUE(spin_until([this] { return !bus_.owned(name_); }));
  }

 private:
  const PrivateBus& bus_;
  const char* name_;
  ObjectPtr<GSubprocess> process_;
};

struct LogindSetup {
  bool by_pid = true;  // the manager answers GetSessionByPID
  bool locked = false;
};

class SystemWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto why = testing::unusable(); !why.empty()) GTEST_SKIP() << why;
    system_.start(folder_.path() / "system");
    session_.start(folder_.path() / "session");
    ASSERT_FALSE(system_.address().empty() || session_.address().empty());
  }

  // logind with one session, c1, of this process.
  void start_logind(LogindSetup setup = {}) {
    logind_ = std::make_unique<Mock>(system_, true, LOGIND,
                                     std::vector<std::string>{"--template", "logind"});
    ASSERT_TRUE(logind_->on_bus()) << "logind did not start";
    system_.call(LOGIND, LOGIND_OBJECT, MOCK, "AddSession",
                 g_variant_new("(ssusb)", "c1", "seat0", 1000u, "user", TRUE));
    if (setup.by_pid) {
      system_.call(LOGIND, LOGIND_OBJECT, MOCK, "AddMethod",
                   g_variant_new("(sssss)", LOGIND_MANAGER, "GetSessionByPID", "u", "o",
                                 (std::string("ret = '") + SESSION_OBJECT + "'").c_str()));
    }
    if (setup.locked) set_locked_hint(true);
  }
  void start_upower(bool on_battery) {
    const std::string parameters =
        std::string(R"({"OnBattery": )") + (on_battery ? "true" : "false") + "}";
    upower_ = std::make_unique<Mock>(
        system_, true, UPOWER,
        std::vector<std::string>{"--template", "upower", "--parameters", parameters});
    ASSERT_TRUE(upower_->on_bus()) << "UPower did not start";
  }
  // The freedesktop screen saver at both its objects, and GNOME's.
  void start_screen_savers() {
    fd_saver_ = std::make_unique<Mock>(
        session_, false, FD_SAVER, std::vector<std::string>{FD_SAVER, FD_SAVER_OBJECT, FD_SAVER});
    gnome_saver_ = std::make_unique<Mock>(
        session_, false, GNOME_SAVER, std::vector<std::string>{"--template", "gnome_screensaver"});
    ASSERT_TRUE(fd_saver_->on_bus()) << "the freedesktop screen saver did not start";
    ASSERT_TRUE(gnome_saver_->on_bus()) << "the GNOME screen saver did not start";
    GVariantBuilder methods;
    g_variant_builder_init(&methods, G_VARIANT_TYPE("a(ssss)"));
    session_.call(FD_SAVER, FD_SAVER_OBJECT, MOCK, "AddObject",
                  g_variant_new("(ssa{sv}a(ssss))", "/ScreenSaver", FD_SAVER, nullptr, &methods));
  }

  void sleep(bool sleeping) {
    system_.emit(LOGIND, LOGIND_OBJECT, LOGIND_MANAGER, "PrepareForSleep",
                 g_variant_new_boolean(sleeping));
  }
  void lock(bool locked) {
    system_.call(LOGIND, SESSION_OBJECT, LOGIND_SESSION, locked ? "Lock" : "Unlock", nullptr);
  }
  void set_locked_hint(bool locked) {
    system_.call(LOGIND, SESSION_OBJECT, LOGIND_SESSION, "SetLockedHint",
                 g_variant_new("(b)", locked));
  }
  void set_on_battery(bool on_battery) {
    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&changed, "{sv}", "OnBattery", g_variant_new_boolean(on_battery));
    system_.call(UPOWER, UPOWER_OBJECT, MOCK, "UpdateProperties",
                 g_variant_new("(sa{sv})", UPOWER, &changed));
  }
  void fd_saver_active(const char* object, bool active) {
    session_.emit(FD_SAVER, object, FD_SAVER, "ActiveChanged", g_variant_new_boolean(active));
  }
  void gnome_saver_active(bool active) {
    session_.call(GNOME_SAVER, GNOME_SAVER_OBJECT, GNOME_SAVER, "SetActive",
                  g_variant_new("(b)", active));
  }

  SystemWatch::Options options() {
    return {.log = [this](std::string_view line) { log_.emplace_back(line); },
            .system_bus_address = system_.address(),
            .session_bus_address = session_.address()};
  }
  std::unique_ptr<SystemWatch> make_watch(SystemWatch::Options with) {
    auto watch = std::make_unique<SystemWatch>(
        [this](ShellEvent event) {
          EXPECT_TRUE(g_main_context_is_owner(g_main_context_default()))
              << "raised off the user-interface thread";
          events_.push_back(event);
        },
        std::move(with));
    EXPECT_TRUE(events_.empty()) << "raised from inside the constructor";
    return watch;
  }
  std::unique_ptr<SystemWatch> make_watch() { return make_watch(options()); }

  std::size_t logged(std::string_view part) const {
    return std::ranges::count_if(
        log_, [part](const std::string& line) { return line.find(part) != std::string::npos; });
  }
  bool wait_logged(std::string_view part) {
    return spin_until([&] { return logged(part) > 0; }, 15'000);
  }
  bool wait_events(std::size_t count) {
    return spin_until([&] { return events_.size() >= count; }, 10'000);
  }
  std::string log_text() const {
    std::string text;
    for (const auto& line : log_) text += line + "\n";
    return text;
  }

  static constexpr const char* SESSION_FOLLOWED = "following logind session";
  static constexpr const char* UPOWER_FOLLOWED = "following UPower";
  static constexpr const char* FD_SAVER_FOLLOWED = "following the screen saver org.freedesktop";
  static constexpr const char* GNOME_SAVER_FOLLOWED = "following the screen saver org.gnome";

  TempFolder folder_;
  PrivateBus system_, session_;
  std::unique_ptr<Mock> logind_, upower_, fd_saver_, gnome_saver_;
  std::vector<ShellEvent> events_;
  std::vector<std::string> log_;
};

using Events = std::vector<ShellEvent>;
constexpr auto PAUSE = ShellEvent::pause;
constexpr auto RESUME = ShellEvent::resume;
constexpr auto POWER = ShellEvent::power;

TEST_F(SystemWatchTest, SleepPausesAndWakingResumes) {
  start_logind();
  const auto watch = make_watch();
  ASSERT_TRUE(wait_logged(SESSION_FOLLOWED)) << log_text();

  sleep(true);
  ASSERT_TRUE(wait_events(1));
  EXPECT_EQ(events_, Events{PAUSE});
  // The sky is paused already: a second announcement changes nothing.
  sleep(true);
  sleep(false);
  ASSERT_TRUE(wait_events(2));
  EXPECT_EQ(events_, (Events{PAUSE, RESUME}));
}

// The Lock signal and LockedHint tell of one state: each change of it raises once, whichever
// says it first.
TEST_F(SystemWatchTest, LockSignalsAndLockedHintAreOneState) {
  start_logind();
  const auto watch = make_watch();
  ASSERT_TRUE(
      wait_logged("following logind session /org/freedesktop/login1/session/c1 "
                  "(locked: no)"))
      << log_text();

  lock(true);
  set_locked_hint(true);
  lock(false);
  set_locked_hint(false);
  ASSERT_TRUE(wait_events(2));
  set_locked_hint(true);
  lock(true);
  set_locked_hint(false);
  ASSERT_TRUE(wait_events(4));
  // Signals of one sender come in order: any doubled event would sit between these.
  EXPECT_EQ(events_, (Events{PAUSE, RESUME, PAUSE, RESUME}));
}

TEST_F(SystemWatchTest, WakingWhileLockedResumesOnlyAtUnlock) {
  start_logind();
  const auto watch = make_watch();
  ASSERT_TRUE(wait_logged(SESSION_FOLLOWED)) << log_text();

  lock(true);
  sleep(true);
  sleep(false);
  lock(false);
  ASSERT_TRUE(wait_events(2));
  EXPECT_EQ(events_, (Events{PAUSE, RESUME}));
}

TEST_F(SystemWatchTest, SessionLockedAtStartPausesOnceStarted) {
  start_logind({.locked = true});
  const auto watch = make_watch();
  ASSERT_TRUE(wait_logged("(locked: yes)")) << log_text();
  ASSERT_TRUE(wait_events(1));
  EXPECT_EQ(events_, Events{PAUSE});
  set_locked_hint(false);
  ASSERT_TRUE(wait_events(2));
  EXPECT_EQ(events_, (Events{PAUSE, RESUME}));
}

// Without GetSessionByPID the session is asked for as "auto" (which the mock answers with a
// path to no object, as logind does for names it does not check) and then by XDG_SESSION_ID.
TEST_F(SystemWatchTest, SessionFoundThroughTheFallbacks) {
  struct Case {
    const char* session_id;  // XDG_SESSION_ID, or null for unset
    bool found;
  };
  for (const Case c : {Case{"c1", true}, Case{nullptr, false}}) {
    SCOPED_TRACE(c.session_id != nullptr ? c.session_id : "(unset)");
    start_logind({.by_pid = false});
    const CharPtr saved(g_strdup(g_getenv("XDG_SESSION_ID")));
    if (c.session_id != nullptr) {
      g_setenv("XDG_SESSION_ID", c.session_id, TRUE);
    } else {
      g_unsetenv("XDG_SESSION_ID");
    }
    auto watch = make_watch();
    if (saved) {
      g_setenv("XDG_SESSION_ID", saved.get(), TRUE);
    } else {
      g_unsetenv("XDG_SESSION_ID");
    }

    if (c.found) {
      ASSERT_TRUE(wait_logged("following logind session /org/freedesktop/login1/session/c1"))
          << log_text();
      lock(true);
    } else {
      ASSERT_TRUE(wait_logged("system watch: no logind session: GetSessionByPID(")) << log_text();
      EXPECT_EQ(logged("GetSession(auto) gave /org/freedesktop/login1/session/auto"), 1u)
          << log_text();
      // Sleep is followed without a session.
      sleep(true);
    }
    ASSERT_TRUE(wait_events(1));
    EXPECT_EQ(events_, Events{PAUSE});

    watch.reset();
    logind_.reset();
    events_.clear();
    log_.clear();
  }
}

TEST_F(SystemWatchTest, ScreenSaversPauseWhileAnyIsActive) {
  start_screen_savers();
  const auto watch = make_watch();
  ASSERT_TRUE(wait_logged(FD_SAVER_FOLLOWED)) << log_text();
  ASSERT_TRUE(wait_logged(GNOME_SAVER_FOLLOWED)) << log_text();

  fd_saver_active(FD_SAVER_OBJECT, true);
  fd_saver_active(FD_SAVER_OBJECT, false);
  fd_saver_active("/ScreenSaver", true);
  fd_saver_active("/ScreenSaver", false);
  ASSERT_TRUE(wait_events(4));
  EXPECT_EQ(events_, (Events{PAUSE, RESUME, PAUSE, RESUME}));

  // Two screen savers: the sky resumes when the last one ends.
  gnome_saver_active(true);
  ASSERT_TRUE(wait_events(5));
  fd_saver_active(FD_SAVER_OBJECT, true);
  gnome_saver_active(false);
  fd_saver_active(FD_SAVER_OBJECT, false);
  ASSERT_TRUE(wait_events(6));
  EXPECT_EQ(events_, (Events{PAUSE, RESUME, PAUSE, RESUME, PAUSE, RESUME}));

  // A screen saver that dies while active does not keep the sky paused.
  gnome_saver_active(true);
  ASSERT_TRUE(wait_events(7));
  gnome_saver_.reset();
  ASSERT_TRUE(wait_events(8));
  EXPECT_EQ(events_.back(), RESUME);
  EXPECT_EQ(logged("no screen saver"), 0u) << log_text();
}

TEST_F(SystemWatchTest, OnBatteryReadAtStartFollowedAndDroppedWithUPower) {
  start_upower(true);
  const auto watch = make_watch();
  EXPECT_EQ(watch->on_battery(), std::nullopt);
  ASSERT_TRUE(wait_events(1));
  EXPECT_EQ(events_, Events{POWER});
  EXPECT_EQ(watch->on_battery(), true);
  EXPECT_EQ(logged("following UPower (on battery: yes)"), 1u) << log_text();

  set_on_battery(false);
  ASSERT_TRUE(wait_events(2));
  EXPECT_EQ(watch->on_battery(), false);
  // The same value again is no change.
  set_on_battery(false);
  set_on_battery(true);
  ASSERT_TRUE(wait_events(3));
  EXPECT_EQ(events_, (Events{POWER, POWER, POWER}));
  EXPECT_EQ(watch->on_battery(), true);

  upower_->stop();
  ASSERT_TRUE(wait_events(4));
  EXPECT_EQ(watch->on_battery(), std::nullopt);
  EXPECT_EQ(logged("system watch: UPower not found; the sky counts as on mains power"), 1u)
      << log_text();

  // It comes back under a new unique name and is followed again.
  start_upower(false);
  ASSERT_TRUE(wait_events(5));
  EXPECT_EQ(watch->on_battery(), false);
  set_on_battery(true);
  ASSERT_TRUE(wait_events(6));
  EXPECT_EQ(watch->on_battery(), true);
  EXPECT_EQ(events_, Events(6, POWER));
}

// Any client may emit a signal with any path and interface; only the owners of the names are
// heard. A stranger's signal that got through would raise an event before the owner's, which
// the bus routes after it.
TEST_F(SystemWatchTest, SignalsFromOthersThanTheOwnerAreIgnored) {
  start_logind();
  start_upower(false);
  start_screen_savers();
  const auto watch = make_watch();
  for (const char* line :
       {SESSION_FOLLOWED, UPOWER_FOLLOWED, FD_SAVER_FOLLOWED, GNOME_SAVER_FOLLOWED}) {
    ASSERT_TRUE(wait_logged(line)) << log_text();
  }
  ASSERT_TRUE(wait_events(1));  // on battery: none → no
  events_.clear();

  system_.emit_as_stranger(LOGIND_OBJECT, LOGIND_MANAGER, "PrepareForSleep",
                           g_variant_new("(b)", TRUE));
  system_.emit_as_stranger(SESSION_OBJECT, LOGIND_SESSION, "Lock", nullptr);
  system_.emit_as_stranger(
      SESSION_OBJECT, PROPERTIES, "PropertiesChanged",
      g_variant_new_parsed("(%s, {'LockedHint': <true>}, @as [])", LOGIND_SESSION));
  set_on_battery(true);
  ASSERT_TRUE(wait_events(1));
  EXPECT_EQ(events_, Events{POWER});

  system_.emit_as_stranger(UPOWER_OBJECT, PROPERTIES, "PropertiesChanged",
                           g_variant_new_parsed("(%s, {'OnBattery': <false>}, @as [])", UPOWER));
  sleep(true);
  ASSERT_TRUE(wait_events(2));
  EXPECT_EQ(events_, (Events{POWER, PAUSE}));
  EXPECT_EQ(watch->on_battery(), true);
  sleep(false);
  ASSERT_TRUE(wait_events(3));

  // A stranger's screen saver that counted would keep the sky paused after GNOME's ends.
  for (const char* object : {FD_SAVER_OBJECT, "/ScreenSaver"}) {
    session_.emit_as_stranger(object, FD_SAVER, "ActiveChanged", g_variant_new("(b)", TRUE));
  }
  session_.emit_as_stranger(GNOME_SAVER_OBJECT, GNOME_SAVER, "ActiveChanged",
                            g_variant_new("(b)", TRUE));
  gnome_saver_active(true);
  gnome_saver_active(false);
  ASSERT_TRUE(wait_events(5)) << "a stranger's ActiveChanged was heard";
  EXPECT_EQ(events_, (Events{POWER, PAUSE, RESUME, PAUSE, RESUME}));
}

TEST_F(SystemWatchTest, MissingSourcesAreSaidOnceAndFollowedWhenTheyCome) {
  {
    // Both buses there, with nothing on them.
    const auto watch = make_watch();
    for (const char* line :
         {"system watch: logind not found; sleep and the session lock are not followed",
          "system watch: UPower not found; the sky counts as on mains power",
          "system watch: no screen saver on the session bus"}) {
      ASSERT_TRUE(wait_logged(line)) << log_text();
    }
    EXPECT_EQ(watch->on_battery(), std::nullopt);
    EXPECT_EQ(log_.size(), 3u) << log_text();
    EXPECT_TRUE(events_.empty());

    // Services that come later are followed. (The mock logind may not have its session yet
    // when it is found: sleep is followed either way.)
    start_logind();
    start_screen_savers();
    ASSERT_TRUE(spin_until([this] {
      return logged("system watch: no logind session: ") + logged(SESSION_FOLLOWED) > 0;
    })) << log_text();
    ASSERT_TRUE(wait_logged(GNOME_SAVER_FOLLOWED)) << log_text();
    sleep(true);
    ASSERT_TRUE(wait_events(1));
    EXPECT_EQ(events_, Events{PAUSE});
    events_.clear();
  }
  log_.clear();
  {
    auto with = options();
    with.system_bus_address = "unix:path=" + (folder_.path() / "no-such-bus").string();
    with.session_bus_address = "unix:path=" + (folder_.path() / "no-such-bus").string();
    const auto watch = make_watch(std::move(with));
    ASSERT_TRUE(wait_logged("system watch: no system bus: ")) << log_text();
    ASSERT_TRUE(wait_logged("system watch: no session bus: ")) << log_text();
    EXPECT_EQ(watch->on_battery(), std::nullopt);
    EXPECT_EQ(log_.size(), 2u) << log_text();
    EXPECT_TRUE(events_.empty());
  }
}

TEST_F(SystemWatchTest, DestructionStopsCallbacks) {
  start_logind();
  start_upower(true);
  start_screen_savers();
  // One destroyed while it is still connecting, one once it follows everything, and one by
  // its own `raise`.
  auto connecting = make_watch();
  connecting.reset();
  auto following = make_watch();
  ASSERT_TRUE(wait_logged(SESSION_FOLLOWED)) << log_text();
  ASSERT_TRUE(wait_logged(GNOME_SAVER_FOLLOWED)) << log_text();
  ASSERT_TRUE(wait_events(1));  // its first reading of UPower
  following.reset();
  std::unique_ptr<SystemWatch> self_ending;
  int self_raised = 0;
  self_ending = std::make_unique<SystemWatch>(
      [&](ShellEvent) {
        ++self_raised;
        self_ending.reset();
      },
      options());
  ASSERT_TRUE(spin_until([&] { return self_raised > 0; }));
  EXPECT_EQ(self_ending, nullptr);

  // A watch of its own tells when the signals below have been delivered on both buses.
  Events heard;
  const SystemWatch control([&heard](ShellEvent event) { heard.push_back(event); },
                            {.log = {},
                             .system_bus_address = system_.address(),
                             .session_bus_address = session_.address()});
  ASSERT_TRUE(spin_until([&] { return heard.size() == 1; }));  // its first reading of UPower
  gnome_saver_active(true);
  ASSERT_TRUE(spin_until([&] { return heard.size() == 2; }));
  sleep(true);
  lock(true);
  set_on_battery(false);
  ASSERT_TRUE(spin_until([&] { return heard.size() == 3; }));
  EXPECT_EQ(heard, (Events{POWER, PAUSE, POWER}));
  EXPECT_EQ(events_, Events{POWER});
  EXPECT_EQ(self_raised, 1);
}

}  // namespace
}  // namespace lumeira::platform
