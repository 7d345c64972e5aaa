/*
 * Checks the settings record and the store that keeps it. The record has an indented file form and
 * a compact form, and both read back through read_record into an equal record. The strict reading
 * takes or refuses a whole text. repair clamps or resets fields that are out of range and fills an
 * empty install id. A Store is loaded from a folder, or from none so that it lives only in memory;
 * it rewrites its file when it loads and after each update. Each store test makes its own
 * TempFolder, so no state is shared between tests.
 */
#include "settings/settings.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "test_folder.hpp"

namespace {

using lumeira::Json;
using lumeira::settings::read_record;
using lumeira::settings::Settings;
using lumeira::settings::Store;
using lumeira::testing::read_file;
using lumeira::testing::TempFolder;
using lumeira::testing::write_file;

// Anchored at both ends, so only exactly 32 lowercase hex digits match; uppercase or a longer id
// fails.
const std::regex INSTALL_ID("^[0-9a-f]{32}$");

// The expected text fixes the key order and every default, so adding, renaming or moving a field
// means changing both strings here.
TEST(Settings, FileFormIsIndentedWithKeysInOrderAndCompactFormHasNoSpaces) {
  Settings s;
  s.installId = "0123456789abcdef0123456789abcdef";
  s.cityId = 360630;
  // A negative mute time is not repaired away by serialising: it is written as -5.
  s.muteUntilMs = -5;
  s.reported = Json::parse(R"({"scene":"landmark.paris","prayer_times":"on"})");
  const std::string file = lumeira::settings::to_file_text(s);
  EXPECT_EQ(file,
            "{\n"
            "  \"onboarded\": false,\n"
            "  \"language\": \"system\",\n"
            "  \"cityId\": 360630,\n"
            "  \"showPrayerTimes\": true,\n"
            "  \"scene\": \"automatic\",\n"
            "  \"markers\": \"prayerTimes\",\n"
            "  \"showsAllTimes\": true,\n"
            "  \"method\": \"automatic\",\n"
            "  \"asrSchool\": \"standard\",\n"
            "  \"hijriAdjustmentDays\": 0,\n"
            "  \"notificationsOn\": true,\n"
            "  \"adhan\": \"madinah\",\n"
            "  \"adhanFileName\": null,\n"
            "  \"muteUntilMs\": -5,\n"
            "  \"showsWallpaper\": true,\n"
            "  \"pauseOnBattery\": false,\n"
            "  \"shareUsage\": true,\n"
            "  \"installId\": \"0123456789abcdef0123456789abcdef\",\n"
            "  \"lastSnapshotDay\": \"\",\n"
            "  \"reported\": {\n"
            "    \"scene\": \"landmark.paris\",\n"
            "    \"prayer_times\": \"on\"\n"
            "  },\n"
            "  \"menuOpens\": 0\n"
            "}");
  EXPECT_EQ(
      lumeira::settings::to_compact(s),
      R"({"onboarded":false,"language":"system","cityId":360630,"showPrayerTimes":true,)"
      R"("scene":"automatic","markers":"prayerTimes","showsAllTimes":true,"method":"automatic",)"
      R"("asrSchool":"standard","hijriAdjustmentDays":0,"notificationsOn":true,"adhan":"madinah",)"
      R"("adhanFileName":null,"muteUntilMs":-5,"showsWallpaper":true,"pauseOnBattery":false,)"
      R"("shareUsage":true,"installId":"0123456789abcdef0123456789abcdef","lastSnapshotDay":"",)"
      R"("reported":{"scene":"landmark.paris","prayer_times":"on"},"menuOpens":0})");
  // The file form must read back into a record equal to s, reported object included.
  const auto back = read_record(file);
  ASSERT_TRUE(back);
  EXPECT_TRUE(*back == s);
}

// Each case is one rule; a single bad field or trailing byte refuses the whole text, not just that
// field.
TEST(Settings, StrictReadingRejectsTheWholeText) {
  struct Case {
    const char* text;
    bool usable;
  };
  // Whether a number is an integer depends on how it is written: 1.0 and 1e0 are refused although
  // their values are whole. Whitespace around the object is allowed, but a byte-order mark is not,
  // and the bounds follow each field's type: uint32 up to 4294967295, int64 down to
  // -9223372036854775808.
  const std::vector<Case> cases = {
      {R"({})", true},
      {R"(  {"menuOpens": 4294967295}  )", true},
      {R"({"unknown": [1, 2], "onboarded": true})", true},
      {R"({"unknown": 1, "unknown": 2})", false},  // a key twice
      {R"({"onboarded": true, "onboarded": false})", false},
      {R"({"reported": {"scene": "sea", "scene": "sea"}})", false},
      // reported: null or tracked names to strings, as the pages write it
      {R"({"reported": null})", true},
      {R"({"reported": {}})", true},
      {R"({"reported": {"scene": "sea", "prayer_times": "on", "method": "egyptian", "adhan": "off"}})",
       true},
      {R"({"reported": {"scene": 1}})", false},
      {R"({"reported": {"city": "Cairo"}})", false},
      {R"({"reported": ["scene"]})", false},
      {R"({"reported": "sea"})", false},
      {R"({"onboarded": "yes"})", false},  // wrong type
      {R"({"onboarded": null})", false},
      {R"({"cityId": "5"})", false},
      {R"({"cityId": -1})", false},  // out of range
      {R"({"cityId": 4294967296})", false},
      {R"({"menuOpens": 4294967296})", false},
      {R"({"hijriAdjustmentDays": 2147483648})", false},
      {R"({"hijriAdjustmentDays": 1.5})", false},  // fraction
      {R"({"hijriAdjustmentDays": 1.0})", false},
      {R"({"hijriAdjustmentDays": 1e0})", false},
      {R"({"muteUntilMs": 9223372036854775808})", false},
      {R"({"muteUntilMs": -9223372036854775808})", true},
      {R"({"adhanFileName": 3})", false},
      {R"({} x)", false},  // trailing text
      {R"({}{})", false},
      {R"([])", false},  // not an object
      {"not json", false},
      {"", false},
      {"\xEF\xBB\xBF{}", false},
      {"{\"scene\": \"\xFF\"}", false},  // not UTF-8
      {R"({"onboarded": true,})", false},
      {"{\"language\": \"ar\"} \n\t ", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_record(c.text).has_value(), c.usable) << c.text;
  }
  // The smallest int64 has to come back exact, not merely be accepted.
  EXPECT_EQ(read_record(R"({"muteUntilMs": -9223372036854775808})")->muteUntilMs,
            std::numeric_limits<std::int64_t>::min());
}

// Enumerated fields that are not known values fall back to their default, and case counts ("AR"
// becomes "system"); hijriAdjustmentDays is clamped to the nearest bound instead, so 7 becomes 2.
TEST(Settings, RepairBringsCheckedFieldsIntoTheirValues) {
  struct Case {
    const char* patch;
    const char* key;
    Json expected;
  };
  // scene and method are limited to 40 bytes, not characters: 20 Arabic letters of two bytes each
  // pass, 21 make 42 bytes and reset to "automatic".
  const std::vector<Case> cases = {
      {R"({"markers": "stars"})", "markers", "prayerTimes"},
      {R"({"markers": "goldenHour"})", "markers", "goldenHour"},
      {R"({"language": "AR"})", "language", "system"},
      {R"({"language": "ar"})", "language", "ar"},
      {R"({"asrSchool": "Hanafi"})", "asrSchool", "standard"},
      {R"({"adhan": "mecca"})", "adhan", "madinah"},
      {R"({"adhan": "off"})", "adhan", "off"},
      {R"({"scene": ""})", "scene", "automatic"},
      {R"({"scene": "0123456789012345678901234567890123456789"})", "scene",
       "0123456789012345678901234567890123456789"},
      {R"({"scene": "01234567890123456789012345678901234567890"})", "scene", "automatic"},
      // 20 two-byte letters are 40 bytes; 21 are 42.
      {R"({"method": "مممممممممممممممممممم"})", "method", "مممممممممممممممممممم"},
      {R"({"method": "ممممممممممممممممممممم"})", "method", "automatic"},
      {R"({"hijriAdjustmentDays": 7})", "hijriAdjustmentDays", 2},
      {R"({"hijriAdjustmentDays": -3})", "hijriAdjustmentDays", -2},
      {R"({"adhan": "file", "adhanFileName": null})", "adhan", "file"},
  };
  for (const auto& c : cases) {
    auto s = read_record(c.patch);
    ASSERT_TRUE(s) << c.patch;
    // No id maker is passed here; only c.key is compared, so any install id repair fills in is
    // ignored.
    lumeira::settings::repair(*s);
    EXPECT_EQ(lumeira::settings::to_json(*s)[c.key], c.expected) << c.patch;
  }
}

// Two calls must differ. A repaired default record takes its install id from the given function
// rather than from new_install_id.
TEST(Settings, InstallIdIsFreshAnd32HexDigits) {
  const auto a = lumeira::settings::new_install_id();
  const auto b = lumeira::settings::new_install_id();
  EXPECT_TRUE(std::regex_match(a, INSTALL_ID)) << a;
  EXPECT_NE(a, b);
  Settings s;
  lumeira::settings::repair(s, [] { return std::string("00000000000000000000000000000001"); });
  EXPECT_EQ(s.installId, "00000000000000000000000000000001");
}

// Holds the text written before loading, the record the store gives, and the file the store left
// behind.
struct Loaded {
  std::string file_before;
  Settings settings;
  std::string file_after;
};

// A null text writes no file, as on a first start, and leaves file_before empty; file_after is
// read only after Store::load has rewritten the file.
Loaded load_with(const TempFolder& folder, const char* text) {
  const auto file = folder.path() / "settings.json";
  if (text != nullptr) write_file(file, text);
  auto store = Store::load(folder.path());
  return {text ? text : "", store->get(), read_file(file)};
}

TEST(SettingsStore, LoadingRewritesTheFileInCanonicalForm) {
  {
    TempFolder folder;  // first start: no file
    const auto loaded = load_with(folder, nullptr);
    EXPECT_FALSE(loaded.settings.onboarded);
    EXPECT_TRUE(std::regex_match(loaded.settings.installId, INSTALL_ID));
    EXPECT_EQ(loaded.file_after, lumeira::settings::to_file_text(loaded.settings));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "settings.json.new"));
  }
  {
    // Repair does not check the form of an install id: "abc" survives, while the clamped and reset
    // fields are already in the file right after loading.
    TempFolder folder;  // repaired values are written at once
    const auto loaded = load_with(
        folder,
        R"({"hijriAdjustmentDays": 7, "markers": "moon", "installId": "abc", "onboarded": true})");
    EXPECT_EQ(loaded.settings.hijriAdjustmentDays, 2);
    EXPECT_EQ(loaded.settings.markers, "prayerTimes");
    EXPECT_TRUE(loaded.settings.onboarded);
    EXPECT_EQ(loaded.settings.installId, "abc");
    const auto reread = read_record(loaded.file_after);
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->hijriAdjustmentDays, 2);
    EXPECT_EQ(reread->markers, "prayerTimes");
  }
  // Text after a valid object makes the file unusable, as in the strict reading, so nothing in it
  // survives, not even onboarded.
  for (const char* unusable : {"this is not json", R"({"onboarded": true} trailing)"}) {
    TempFolder folder;  // unusable text gives the defaults, with a new install id
    const auto loaded = load_with(folder, unusable);
    EXPECT_FALSE(loaded.settings.onboarded) << unusable;
    EXPECT_TRUE(std::regex_match(loaded.settings.installId, INSTALL_ID));
    EXPECT_EQ(loaded.file_after, lumeira::settings::to_file_text(loaded.settings));
  }
  {
    // Keys the record does not know are not carried into the rewritten file.
    TempFolder folder;  // extra keys are dropped
    const auto loaded = load_with(folder, R"({"theme": "dark", "onboarded": true})");
    EXPECT_TRUE(loaded.settings.onboarded);
    EXPECT_EQ(loaded.file_after.find("theme"), std::string::npos);
  }
}

// With no folder, updates change only memory and the store reports no file.
TEST(SettingsStore, WithoutAFolderTheRecordLivesInMemory) {
  auto store = Store::load(std::nullopt);
  EXPECT_TRUE(std::regex_match(store->get().installId, INSTALL_ID));
  store->update(Json{{"onboarded", true}});
  EXPECT_TRUE(store->get().onboarded);
  EXPECT_FALSE(store->file());
}

// A patch replaces a top-level value whole: the second reported object does not merge with the
// first, so scene and method are gone.
TEST(SettingsStore, UpdateReplacesTopLevelValuesWhole) {
  TempFolder folder;
  auto store = Store::load(folder.path());
  store->update(Json::parse(R"({"reported": {"scene": "sea", "method": "egyptian"}})"));
  const auto change = store->update(Json::parse(R"({"reported": {"adhan": "off"}})"));
  EXPECT_EQ(change.before.reported, Json::parse(R"({"scene": "sea", "method": "egyptian"})"));
  EXPECT_EQ(change.after.reported, Json::parse(R"({"adhan": "off"})"));
  // An empty install id gets a new one; the file follows every update.
  const auto old_id = store->get().installId;
  // The empty id is repaired during update, and the file is rewritten with the new id.
  const auto fresh = store->update(Json{{"installId", ""}}).after.installId;
  EXPECT_TRUE(std::regex_match(fresh, INSTALL_ID));
  EXPECT_NE(fresh, old_id);
  EXPECT_EQ(read_record(read_file(folder.path() / "settings.json"))->installId, fresh);
}

// The flyout's opening count goes up by one, and stays at the largest unsigned 32-bit value.
TEST(SettingsStore, MenuOpensStopsAtItsLargestValue) {
  // bump stops at UINT32_MAX itself: at 4294967295 it sends that same value again, because one
  // more would be refused by the store.
  auto store = Store::load(std::nullopt);
  auto bump = [&] {
    const auto opens = store->get().menuOpens;
    const std::uint32_t next = opens == UINT32_MAX ? opens : opens + 1;
    return store->update(Json{{"menuOpens", next}}).after.menuOpens;
  };
  EXPECT_EQ(bump(), 1u);
  store->update(Json{{"menuOpens", 4294967294u}});
  EXPECT_EQ(bump(), 4294967295u);
  EXPECT_EQ(bump(), 4294967295u);
  // One past the largest value is out of range: the patch is dropped whole.
  EXPECT_EQ(store->update(Json{{"menuOpens", 4294967296ull}, {"onboarded", true}}).after.menuOpens,
            4294967295u);
  EXPECT_FALSE(store->get().onboarded);
}

// The store writes settings.json.new first and then replaces the record. When the first step
// fails, the old file stays byte for byte, while the record in memory still takes the update.
TEST(SettingsStore, AFailedWriteKeepsThePreviousFile) {
  TempFolder folder;
  auto store = Store::load(folder.path());
  const auto before = read_file(folder.path() / "settings.json");
  // A folder in the way of settings.json.new makes the write fail.
  std::filesystem::create_directory(folder.path() / "settings.json.new");
  store->update(Json{{"onboarded", true}});
  EXPECT_EQ(read_file(folder.path() / "settings.json"), before);
  EXPECT_TRUE(store->get().onboarded);
}

}  // namespace
