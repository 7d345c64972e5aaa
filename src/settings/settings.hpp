#pragma once
// The one saved record of user settings, its file and the store that guards it.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "json/json.hpp"

namespace lumeira::settings {

inline constexpr std::string_view SETTINGS_FILE = "settings.json";
inline constexpr std::string_view SETTINGS_FILE_NEW = "settings.json.new";
/// Where a settings file that could not be read whole is kept before it is replaced (the
/// last one only), so that a stray edit never costs the user their record.
inline constexpr std::string_view SETTINGS_FILE_UNUSABLE = "settings.json.unusable";
/// The largest settings file read, and so the largest record the store keeps: a real record
/// is well under a kilobyte.
inline constexpr std::size_t MAX_SETTINGS_BYTES = 1024 * 1024;
inline constexpr std::size_t MAX_NAME_BYTES = 40;
inline constexpr std::int32_t MAX_HIJRI_ADJUSTMENT = 2;
/// The names under which `reported` keeps the tracked settings, each as a string.
inline constexpr std::array<std::string_view, 4> TRACKED_SETTINGS = {"scene", "prayer_times",
                                                                     "method", "adhan"};

struct Settings {
  bool onboarded = false;
  std::string language = "system";
  std::optional<std::uint32_t> cityId;
  bool showPrayerTimes = true;
  std::string scene = "automatic";
  std::string markers = "prayerTimes";
  bool showsAllTimes = true;
  std::string method = "automatic";
  std::string asrSchool = "standard";
  std::int32_t hijriAdjustmentDays = 0;
  bool notificationsOn = true;
  std::string adhan = "madinah";
  std::optional<std::string> adhanFileName;
  std::optional<std::int64_t> muteUntilMs;
  bool showsWallpaper = true;
  bool pauseOnBattery = false;
  bool shareUsage = true;
  std::string installId;
  std::string lastSnapshotDay;
  Json reported;  // null, or the tracked settings as the pages last reported them
  std::uint32_t menuOpens = 0;

  /// Every field compared; `reported` by JSON value.
  bool operator==(const Settings&) const = default;
};

/// Calls `visit(key, field)` for each field of the record, in the order of its keys: the
/// one list from which the record is written and read.
template <typename Record, typename Visit>
void for_each_field(Record& s, Visit&& visit) {
  visit("onboarded", s.onboarded);
  visit("language", s.language);
  visit("cityId", s.cityId);
  visit("showPrayerTimes", s.showPrayerTimes);
  visit("scene", s.scene);
  visit("markers", s.markers);
  visit("showsAllTimes", s.showsAllTimes);
  visit("method", s.method);
  visit("asrSchool", s.asrSchool);
  visit("hijriAdjustmentDays", s.hijriAdjustmentDays);
  visit("notificationsOn", s.notificationsOn);
  visit("adhan", s.adhan);
  visit("adhanFileName", s.adhanFileName);
  visit("muteUntilMs", s.muteUntilMs);
  visit("showsWallpaper", s.showsWallpaper);
  visit("pauseOnBattery", s.pauseOnBattery);
  visit("shareUsage", s.shareUsage);
  visit("installId", s.installId);
  visit("lastSnapshotDay", s.lastSnapshotDay);
  visit("reported", s.reported);
  visit("menuOpens", s.menuOpens);
}

/// The record as a JSON object with its 21 keys in order.
Json to_json(const Settings& settings);
/// The file form: two spaces per level, one key per line, no line break at the end.
std::string to_file_text(const Settings& settings);
/// The form of command answers and events: no spaces, no line breaks.
std::string to_compact(const Settings& settings);

/// Reads a JSON object as a record: keys in any order, absent keys take their defaults,
/// unknown keys are skipped; a value of the wrong type, an integer out of range, a fraction
/// where an integer belongs or a `reported` of another shape makes the whole object
/// unusable (none). Patches are read this way: one bad value drops the whole patch.
std::optional<Settings> from_json(const Json& object);
/// json::parse_strict followed by from_json.
std::optional<Settings> read_record(std::string_view text);

/// What the text of a settings file gives. A file is read more forgivingly than a patch, so
/// that one bad value does not cost the rest: a leading byte-order mark is skipped, and a
/// field whose value is unusable (or that is given twice) takes its default while the
/// others are kept.
struct FileRecord {
  /// None when the text is not one JSON object that can be read at all.
  std::optional<Settings> settings;
  /// Why there is no record.
  std::string problem;
  /// One entry per field that took its default, saying what was wrong with it
  /// ("hijriAdjustmentDays is not an integer from -2147483648 to 2147483647").
  std::vector<std::string> rejected;
};
FileRecord read_file_record(std::string_view text);

/// 32 lowercase hexadecimal digits from 128 unpredictable bits.
std::string new_install_id();

/// Brings every checked field back into its allowed values, in a fixed order; an empty
/// install identifier is replaced by `make_id()`.
void repair(Settings& settings, const std::function<std::string()>& make_id = new_install_id);

/// Where the store says what went wrong with its file: one line of text.
using Report = std::function<void(const std::string& line)>;

/// The settings of this process: the current record behind one lock, and its file.
class Store {
 public:
  /// Builds the store from `folder`/settings.json (defaults when missing), repairs it and
  /// saves at once. A file that could not be read whole is kept as settings.json.unusable
  /// first, and `report` says why. Without a folder the record lives in memory only.
  static std::unique_ptr<Store> load(std::optional<std::filesystem::path> folder,
                                     Report report = {});

  Settings get() const;

  struct Change {
    Settings before;
    Settings after;
  };
  /// Replaces the record's top-level keys named in `patch` (an object; anything else
  /// changes nothing), repairs and saves. An unusable result drops the whole patch, and so
  /// does one whose file would outgrow MAX_SETTINGS_BYTES.
  Change update(const Json& patch);

  /// Writes the current record through settings.json.new and a rename. A failure leaves
  /// the previous file in place and no .new behind; each kind of failure is reported once
  /// ("settings not saved: ...").
  void save() const;

  const std::optional<std::filesystem::path>& file() const { return file_; }

 private:
  explicit Store(std::optional<std::filesystem::path> file, Settings settings, Report report);

  void report_failure(const std::string& step, const std::filesystem::path& path,
                      std::error_code error) const;

  std::optional<std::filesystem::path> file_;
  Report report_;
  mutable std::mutex record_lock_;
  Settings current_;
  // Held around the write and the rename, so that two saves never share the .new file
  // at once and the last record taken is the one left on disk; also guards
  // `reported_failures_`.
  mutable std::mutex file_lock_;
  // The kinds of save failure already reported: a full disk is said once, not at every
  // change.
  mutable std::set<std::string> reported_failures_;
};

}  // namespace lumeira::settings
