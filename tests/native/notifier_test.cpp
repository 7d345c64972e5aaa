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
#include "mock_notifications.hpp"
#include "test_folder.hpp"

namespace {

using lumeira::adhan::Notification;
using lumeira::platform::DbusNotifier;
using lumeira::testing::MockNotifications;
using lumeira::testing::now_ms;
using lumeira::testing::Shown;
using lumeira::testing::unusable;
using lumeira::testing::spin_until;
using lumeira::testing::TempFolder;
using lumeira::testing::write_file;

// How far from its time a notification may show.
constexpr std::int64_t TOLERANCE_MS = 1000;

class NotifierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto why = unusable(); !why.empty()) GTEST_SKIP() << why;
    mock_.start_bus(folder_.path());
  }

  void TearDown() override { notifier_.reset(); }

  bool daemon_on_bus() { return mock_.daemon_on_bus(); }
  void start_daemon() { mock_.start_daemon(); }
  void stop_daemon() { mock_.stop_daemon(); }
  std::vector<Shown> shown() const { return mock_.shown(); }
  std::vector<guint32> closed() const { return mock_.closed(); }
  bool wait_shown(std::size_t count, int wait_ms = 10'000) {
    return mock_.wait_shown(count, wait_ms);
  }
  void emit(const char* member, GVariant* arguments) { mock_.emit(member, arguments); }
  void act(guint32 id, const char* action) { mock_.act(id, action); }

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
                                mock_.address(), [this] { return now_ms() + clock_offset_ms_; }});
    }
    return *notifier_;
  }

  bool wait_activated(std::size_t count) {
    return spin_until([&] { return activated_.size() >= count; }, 10'000);
  }

  std::vector<std::string> log() {
    std::lock_guard guard(log_lock_);
    return log_;
  }

  TempFolder folder_;
  MockNotifications mock_;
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
