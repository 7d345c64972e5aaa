// The prayer alerts' decisions: which prayers are notified and how the notification reads,
// when the prayer clock acts and how long it sleeps, the adhan's playing flag, the user's own
// sound and the file addresses of the Windows media player.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "adhan/adhan.hpp"
#include "adhan/clock.hpp"
#include "adhan/own_file.hpp"
#include "adhan/schedule.hpp"
#include "fake_alerts.hpp"
#include "test_folder.hpp"

namespace {

using lumeira::adhan::Notification;
using lumeira::adhan::Prayer;
using lumeira::settings::Settings;
using lumeira::testing::FakeNotifier;
using lumeira::testing::FakeSound;
using lumeira::testing::TempFolder;
using namespace std::chrono_literals;

constexpr std::int64_t NOON = 1765620000000;  // 2025-12-13 10:00 UTC, noon in Cairo

std::vector<Prayer> day() {
  return {{"fajr", NOON - 6 * 3'600'000, "Fajr", "Cairo, 5:13 AM"},
          {"dhuhr", NOON, "Dhuhr", "Cairo, 11:51 AM"},
          {"asr", NOON + 3 * 3'600'000, "Asr", "Cairo, 2:39 PM"},
          {"maghrib", NOON + 5 * 3'600'000, "Maghrib", "Cairo, 4:59 PM"},
          {"isha", NOON + 6 * 3'600'000, "Isha", "Cairo, 6:21 PM"}};
}

std::vector<std::string> keys(const std::vector<Notification>& list) {
  std::vector<std::string> out;
  for (const auto& n : list) out.push_back(n.tag);
  return out;
}

TEST(AlertSchedule, WhichPrayersAreNotified) {
  struct Case {
    const char* name;
    std::function<void(Settings&)> set;
    std::int64_t now;
    std::vector<std::string> notified;
  };
  constexpr std::int64_t morning = NOON - 3 * 3'600'000;
  const std::vector<Case> cases = {
      {"the rest of the day", [](Settings&) {}, morning, {"dhuhr", "asr", "maghrib", "isha"}},
      {"prayer times off", [](Settings& s) { s.showPrayerTimes = false; }, morning, {}},
      {"notifications off", [](Settings& s) { s.notificationsOn = false; }, morning, {}},
      {"muted until Asr: Asr itself is notified",
       [](Settings& s) { s.muteUntilMs = NOON + 3 * 3'600'000; }, morning,
       {"asr", "maghrib", "isha"}},
      {"muted until a moment after Asr", [](Settings& s) { s.muteUntilMs = NOON + 3 * 3'600'000 + 1; },
       morning, {"maghrib", "isha"}},
      {"a mute that has ended is no boundary", [=](Settings& s) { s.muteUntilMs = morning - 1; },
       morning, {"dhuhr", "asr", "maghrib", "isha"}},
      {"a mute ending now is over", [=](Settings& s) { s.muteUntilMs = morning; }, morning,
       {"dhuhr", "asr", "maghrib", "isha"}},
      {"Dhuhr exactly 5 s ahead is left to the clock", [](Settings&) {}, NOON - 5'000,
       {"asr", "maghrib", "isha"}},
      {"Dhuhr 5.001 s ahead is notified", [](Settings&) {}, NOON - 5'001,
       {"dhuhr", "asr", "maghrib", "isha"}},
  };
  for (const auto& c : cases) {
    Settings s;
    c.set(s);
    EXPECT_EQ(keys(lumeira::adhan::notifications_for(s, day(), "Stop adhan", c.now)), c.notified)
        << c.name;
  }
}

TEST(AlertSchedule, TheStopButtonNeedsAnAdhanAndWords) {
  struct Case {
    const char* adhan;
    const char* label;
    bool button;
  };
  for (const Case c : {Case{"madinah", "Stop adhan", true}, Case{"file", "إيقاف الأذان", true},
                       Case{"off", "Stop adhan", false}, Case{"madinah", "", false}}) {
    Settings s;
    s.adhan = c.adhan;
    const auto list = lumeira::adhan::notifications_for(s, day(), c.label, NOON - 60'000);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list[0].stop_label.has_value(), c.button) << c.adhan << " '" << c.label << "'";
    if (c.button) {
      EXPECT_EQ(*list[0].stop_label, c.label);
    }
  }
}

TEST(AlertSchedule, ToastDocumentsAreByteExact) {
  const Notification with{"dhuhr", NOON, "Dhuhr & <noon>", "Cairo \"11:51\" it's time",
                          "Stop \"adhan\""};
  EXPECT_EQ(lumeira::adhan::toast_document(with),
            "<toast launch=\"lumeira:open\" activationType=\"protocol\" scenario=\"reminder\">\n"
            "  <visual><binding template=\"ToastGeneric\"><text>Dhuhr &amp; &lt;noon&gt;</text>"
            "<text>Cairo &quot;11:51&quot; it's time</text></binding></visual>\n"
            "  <actions><action content=\"Stop &quot;adhan&quot;\" activationType=\"protocol\" "
            "arguments=\"lumeira:stop\"/></actions>\n"
            "  <audio silent=\"true\"/>\n"
            "</toast>\n");
  const Notification without{"isha", NOON, "Isha", "Cairo", std::nullopt};
  EXPECT_EQ(lumeira::adhan::toast_document(without),
            "<toast launch=\"lumeira:open\" activationType=\"protocol\">\n"
            "  <visual><binding template=\"ToastGeneric\"><text>Isha</text><text>Cairo</text>"
            "</binding></visual>\n"
            "  \n"
            "  <audio silent=\"true\"/>\n"
            "</toast>\n");
  // The ampersand goes first, so an entity typed by the user shows as typed.
  EXPECT_EQ(lumeira::adhan::xml_escaped("&lt; \"a\" 'b' <>"), "&amp;lt; &quot;a&quot; 'b' &lt;&gt;");
}

TEST(AlertSchedule, RescheduleSaysWhatItDid) {
  lumeira::adhan::Alerts alerts;
  alerts.replace(day(), "Stop adhan", NOON + 14 * 3'600'000);
  FakeNotifier notifier;
  std::vector<std::string> log;
  const auto say = [&](std::string_view line) { log.emplace_back(line); };
  lumeira::adhan::reschedule(notifier, Settings{}, alerts, NOON - 60'000, say);
  Settings off;
  off.notificationsOn = false;
  lumeira::adhan::reschedule(notifier, off, alerts, NOON - 60'000, say);
  notifier.refuse = "The name org.freedesktop.Notifications was not provided";
  lumeira::adhan::reschedule(notifier, Settings{}, alerts, NOON - 60'000, say);
  EXPECT_EQ(log, (std::vector<std::string>{
                     "4 prayer notifications scheduled", "0 prayer notifications scheduled",
                     "notifications not scheduled (no service?): The name "
                     "org.freedesktop.Notifications was not provided"}));
  ASSERT_EQ(notifier.schedules.size(), 2u);
  EXPECT_EQ(notifier.schedules[0][0],
            (Notification{"dhuhr", NOON, "Dhuhr", "Cairo, 11:51 AM", "Stop adhan"}));
  EXPECT_TRUE(notifier.schedules[1].empty());  // off replaces the schedule with nothing
}

TEST(PrayerClock, ActsOnAPrayerWithinItsMinuteAndSleepsUntilTheNext) {
  using lumeira::adhan::Acted;
  struct Case {
    const char* name;
    std::int64_t now;
    std::optional<Acted> last;
    const char* begins;  // null: nothing
    std::chrono::milliseconds sleep;
  };
  const std::vector<Case> cases = {
      {"at its very millisecond", NOON, std::nullopt, "dhuhr", 60s},
      {"59.999 s later", NOON + 59'999, std::nullopt, "dhuhr", 60s},
      {"a minute later is too late", NOON + 60'000, std::nullopt, nullptr, 60s},
      {"a millisecond early", NOON - 1, std::nullopt, nullptr, 200ms},
      {"already acted on", NOON + 10, Acted{"dhuhr", NOON}, nullptr, 60s},
      {"the same key at another time is another prayer", NOON + 10, Acted{"dhuhr", NOON - 86'400'000},
       "dhuhr", 60s},
      {"next in 3 s", NOON - 3'000, std::nullopt, nullptr, 3s},
      {"next in 50 ms: at least 200 ms", NOON - 50, std::nullopt, nullptr, 200ms},
      {"after the last prayer", NOON + 7 * 3'600'000, std::nullopt, nullptr, 60s},
  };
  for (const auto& c : cases) {
    auto turn = lumeira::adhan::clock_turn(day(), c.now, c.last);
    EXPECT_EQ(turn.begins ? turn.begins->prayer : "", c.begins ? c.begins : "") << c.name;
    EXPECT_EQ(std::min(turn.sleep, std::chrono::milliseconds(60s)), c.sleep) << c.name;
    EXPECT_LE(turn.sleep, 60s) << c.name;
  }
  // Two prayers in the same minute (a list that changed its times): the first in list order,
  // then the other.
  std::vector<Prayer> both = {{"asr", NOON - 20'000, "", ""}, {"dhuhr", NOON - 30'000, "", ""}};
  EXPECT_EQ(lumeira::adhan::clock_turn(both, NOON, std::nullopt).begins->prayer, "asr");
  EXPECT_EQ(lumeira::adhan::clock_turn(both, NOON, Acted{"asr", NOON - 20'000}).begins->prayer,
            "dhuhr");
}

TEST(PrayerClock, TheSamePrayerInTwoListsBeginsOnce) {
  std::int64_t now = NOON - 1'000;
  std::vector<Prayer> list = day();
  std::vector<std::string> begun;
  lumeira::adhan::PrayerClock clock({[&] { return now; }, [&] { return list; },
                                     [&](const Prayer& p) { begun.push_back(p.prayer); }});
  EXPECT_EQ(clock.turn(), 1s);
  now = NOON + 3;
  EXPECT_EQ(clock.turn(), 60s);
  list = day();  // the page sends the same list again, as it does after each minute's picture
  now = NOON + 30'000;
  clock.turn();
  EXPECT_EQ(begun, std::vector<std::string>{"dhuhr"});
}

TEST(PrayerClock, TheThreadWakesForANewListAndStops) {
  std::atomic<std::int64_t> now = NOON - 3'600'000;
  std::mutex lock;
  std::vector<Prayer> list;
  std::promise<std::string> begun;
  lumeira::adhan::PrayerClock clock({[&] { return now.load(); },
                                     [&] {
                                       std::lock_guard guard(lock);
                                       return list;
                                     },
                                     [&](const Prayer& p) { begun.set_value(p.prayer); }});
  clock.start();  // no list: sleeps a minute
  {
    std::lock_guard guard(lock);
    list = {{"dhuhr", now.load() - 1'000, "Dhuhr", ""}};
  }
  clock.wake();
  auto heard = begun.get_future();
  ASSERT_EQ(heard.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(heard.get(), "dhuhr");
  // Destroying it stops the thread at once, whatever it sleeps.
}

struct Recorded {
  std::vector<bool> changes;
  std::vector<std::string> log;
};

std::unique_ptr<lumeira::adhan::Adhan> adhan_on(FakeSound& sound, Recorded& r) {
  auto adhan = std::make_unique<lumeira::adhan::Adhan>(
      sound, [&r](std::string_view line) { r.log.emplace_back(line); });
  adhan->set_on_change([&r](bool playing) { r.changes.push_back(playing); });
  adhan->set_source("/usr/share/lumeira/adhan/adhan.ogg");
  return adhan;
}

TEST(Adhan, EveryChangeOfPlayingIsHeardOnce) {
  FakeSound sound;
  Recorded r;
  auto adhan = adhan_on(sound, r);
  adhan->stop();  // silent: nothing to hear
  EXPECT_TRUE(r.changes.empty());
  EXPECT_EQ(adhan->play(), std::nullopt);
  EXPECT_EQ(adhan->play(), std::nullopt);  // the second press stops the first sound
  EXPECT_EQ(r.changes, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(sound.played.size(), 2u);
  EXPECT_EQ(sound.sounding(), 1u);
  EXPECT_EQ(sound.played[1]->file, "/usr/share/lumeira/adhan/adhan.ogg");
  sound.end_last();  // the recording ends by itself
  EXPECT_EQ(r.changes, (std::vector<bool>{true, false, true, false}));
  EXPECT_FALSE(adhan->playing());
  adhan->stop();
  EXPECT_EQ(r.changes.size(), 4u);
  EXPECT_TRUE(r.log.empty());
}

TEST(Adhan, FailuresAreLoggedAndEndThePlaying) {
  FakeSound sound;
  Recorded r;
  auto adhan = adhan_on(sound, r);
  sound.refuse = "no element \"playbin\"";
  EXPECT_EQ(adhan->play(), "no element \"playbin\"");
  EXPECT_TRUE(r.changes.empty());
  EXPECT_EQ(adhan->play(), std::nullopt);
  sound.end_last(lumeira::adhan::SoundFailure{"resource", "Resource not found.", 3});
  EXPECT_EQ(r.log, std::vector<std::string>{"adhan failed: resource Resource not found. [3]"});
  EXPECT_EQ(r.changes, (std::vector<bool>{true, false}));
  // With no sound chosen nothing plays, and that is no failure.
  adhan->set_source(std::nullopt);
  EXPECT_EQ(adhan->play(), std::nullopt);
  EXPECT_EQ(sound.played.size(), 1u);
  EXPECT_EQ(r.changes.size(), 2u);
}

TEST(Adhan, AnEndHeardAfterANewSoundStartedIsNotItsEnd) {
  FakeSound sound;
  Recorded r;
  auto adhan = adhan_on(sound, r);
  adhan->play();
  const auto first = sound.played[0];
  adhan->play();
  first->ended(std::nullopt);  // a late report of the first sound
  EXPECT_TRUE(adhan->playing());
  EXPECT_EQ(r.changes, (std::vector<bool>{true, false, true}));
}

TEST(Adhan, TheSettingChoosesTheSound) {
  TempFolder temp;
  const auto own = temp.path() / "adhan";
  const std::filesystem::path packaged = "/opt/lumeira/adhan/adhan.ogg";
  using lumeira::adhan::sound_source;
  EXPECT_EQ(sound_source("madinah", packaged, own), packaged);
  EXPECT_EQ(sound_source("madinah", std::nullopt, own), std::nullopt);
  EXPECT_EQ(sound_source("file", packaged, own), std::nullopt);  // none saved yet
  EXPECT_EQ(sound_source("off", packaged, own), std::nullopt);
  std::filesystem::create_directories(own);
  lumeira::testing::write_file(own / "own-adhan.ogg", "o");
  lumeira::testing::write_file(own / "own-adhan.wav", "w");
  EXPECT_EQ(sound_source("file", packaged, own), own / "own-adhan.wav");  // wav before ogg
  EXPECT_EQ(sound_source("file", packaged, std::nullopt), std::nullopt);
}

TEST(OwnSound, UploadsAreCheckedInOrderAndKeptOneAtATime) {
  TempFolder temp;
  const auto folder = temp.path() / "data" / "adhan";
  using lumeira::adhan::save_own_sound;
  using lumeira::adhan::SavedSound;
  const std::string largest(lumeira::adhan::MAX_SOUND_BYTES, 'a');
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<std::string> header;
    std::string outcome;  // the saved name, or the error
    const char* file;     // what is in the folder afterwards, or null for as it was
  };
  const std::vector<Case> cases = {
      {"the largest file", largest, "Adhan%20Makkah%20%232.MP3", "Adhan Makkah #2.MP3",
       "own-adhan.mp3"},
      {"one byte more", largest + "a", "a.mp3", "size", nullptr},
      {"empty", "", "a.mp3", "size", nullptr},
      {"no dot", "x", "adhan", "type", nullptr},
      {"an extension of another kind", "x", "adhan.exe", "type", nullptr},
      {"no header", "x", std::nullopt, "type", nullptr},
      {"a byte that is not visible ASCII", "x", "a\x01.mp3", "type", nullptr},
      {"FLAC after MP3 leaves one file", "flac", "Call.Flac", "Call.Flac", "own-adhan.flac"},
      {"a percent-encoded Arabic name", "ogg", "%D8%A3%D8%B0%D8%A7%D9%86.ogg", "أذان.ogg",
       "own-adhan.ogg"},
      {"an invalid escape stays", "wav", "100%zz%4.wav", "100%zz%4.wav", "own-adhan.wav"},
      {"an escape that is not UTF-8 is replaced", "m4a", "%FFa.m4a", "\xEF\xBF\xBD" "a.m4a",
       "own-adhan.m4a"},
      {"a name that climbs out stays inside", "aac", "..%2F..%2Fetc%2Fpasswd.aac",
       "../../etc/passwd.aac", "own-adhan.aac"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> before;
    if (std::filesystem::exists(folder)) {
      for (const auto& e : std::filesystem::directory_iterator(folder))
        before.push_back(e.path().filename().string());
    }
    const auto saved = save_own_sound(folder, c.bytes, c.header);
    if (const auto* ok = std::get_if<SavedSound>(&saved)) {
      EXPECT_EQ(ok->name, c.outcome) << c.name;
    } else {
      EXPECT_EQ(std::get<std::string>(saved), c.outcome) << c.name;
    }
    std::vector<std::string> after;
    for (const auto& e : std::filesystem::directory_iterator(folder))
      after.push_back(e.path().filename().string());
    if (c.file) {
      EXPECT_EQ(after, std::vector<std::string>{c.file}) << c.name;
      EXPECT_EQ(lumeira::testing::read_file(folder / c.file), c.bytes) << c.name;
    } else {
      std::sort(before.begin(), before.end());
      std::sort(after.begin(), after.end());
      EXPECT_EQ(after, before) << c.name;
    }
  }
}

TEST(OwnSound, AFailedWriteKeepsTheSoundTheUserHad) {
  TempFolder temp;
  const auto folder = temp.path() / "adhan";
  ASSERT_TRUE(std::holds_alternative<lumeira::adhan::SavedSound>(
      lumeira::adhan::save_own_sound(folder, "mp3 sound", "a.mp3")));
  // Something in the way of the temporary file makes the write fail.
  std::filesystem::create_directory(folder / "own-adhan.new");
  const auto saved = lumeira::adhan::save_own_sound(folder, "flac sound", "b.flac");
  ASSERT_TRUE(std::holds_alternative<std::string>(saved));
  EXPECT_EQ(lumeira::testing::read_file(folder / "own-adhan.mp3"), "mp3 sound");
  EXPECT_FALSE(std::filesystem::exists(folder / "own-adhan.flac"));
}

TEST(OwnSound, WindowsFileAddresses) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {R"(C:\Users\Amal Noor\AppData\Local\com.lumeira.app\adhan\own-adhan.mp3)",
       "file:///C:/Users/Amal%20Noor/AppData/Local/com.lumeira.app/adhan/own-adhan.mp3"},
      {R"(C:\a#1\100%\أذان.mp3)", "file:///C:/a%231/100%25/أذان.mp3"},
      {R"(\\?\C:\long\path.mp3)", "file:///C:/long/path.mp3"},
      {R"(\\?\UNC\server\share\a b.mp3)", "file://server/share/a%20b.mp3"},
      {R"(\\server\share\x.mp3)", "file://server/share/x.mp3"},
      {R"(\C:\odd)", "file:///C:/odd"},
  };
  for (const auto& [path, address] : cases)
    EXPECT_EQ(lumeira::adhan::windows_file_address(path), address) << path;
}

}  // namespace
