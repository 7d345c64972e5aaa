#include "settings/settings.hpp"

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <limits>
#include <random>
#include <set>
#include <sstream>
#include <system_error>
#include <vector>

#if defined(__linux__)
#include <sys/random.h>
#endif

namespace lumeira::settings {
namespace {

constexpr std::array<std::string_view, 4> MARKERS = {"prayerTimes", "sunriseAndSunset",
                                                     "goldenHour", "skyOnly"};
constexpr std::array<std::string_view, 3> LANGUAGES = {"system", "ar", "en"};
constexpr std::array<std::string_view, 2> ASR_SCHOOLS = {"standard", "hanafi"};
constexpr std::array<std::string_view, 3> ADHANS = {"madinah", "file", "off"};

template <std::size_t N>
bool one_of(const std::string& value, const std::array<std::string_view, N>& allowed) {
  for (auto a : allowed) {
    if (value == a) return true;
  }
  return false;
}

// Integer readers: nlohmann keeps parsed non-negative integers as unsigned and negative
// ones as signed; fractions and exponents are floats, never integers.
template <typename T>
bool read_integer(const Json& value, T& out) {
  if (value.is_number_unsigned()) {
    const auto v = value.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return false;
    out = static_cast<T>(v);
    return true;
  }
  if (value.is_number_integer()) {
    const auto v = value.get<std::int64_t>();
    if constexpr (std::is_unsigned_v<T>) {
      if (v < 0 || static_cast<std::uint64_t>(v) > std::numeric_limits<T>::max()) return false;
    } else {
      if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) return false;
    }
    out = static_cast<T>(v);
    return true;
  }
  return false;
}

template <typename T>
bool read_optional_integer(const Json& value, std::optional<T>& out) {
  if (value.is_null()) {
    out.reset();
    return true;
  }
  T v{};
  if (!read_integer(value, v)) return false;
  out = v;
  return true;
}

bool read_bool(const Json& value, bool& out) {
  if (!value.is_boolean()) return false;
  out = value.get<bool>();
  return true;
}

bool read_string(const Json& value, std::string& out) {
  if (!value.is_string()) return false;
  out = value.get<std::string>();
  return true;
}

bool read_optional_string(const Json& value, std::optional<std::string>& out) {
  if (value.is_null()) {
    out.reset();
    return true;
  }
  std::string v;
  if (!read_string(value, v)) return false;
  out = std::move(v);
  return true;
}

bool read_field(Settings& s, const std::string& key, const Json& v) {
  if (key == "onboarded") return read_bool(v, s.onboarded);
  if (key == "language") return read_string(v, s.language);
  if (key == "cityId") return read_optional_integer(v, s.cityId);
  if (key == "showPrayerTimes") return read_bool(v, s.showPrayerTimes);
  if (key == "scene") return read_string(v, s.scene);
  if (key == "markers") return read_string(v, s.markers);
  if (key == "showsAllTimes") return read_bool(v, s.showsAllTimes);
  if (key == "method") return read_string(v, s.method);
  if (key == "asrSchool") return read_string(v, s.asrSchool);
  if (key == "hijriAdjustmentDays") return read_integer(v, s.hijriAdjustmentDays);
  if (key == "notificationsOn") return read_bool(v, s.notificationsOn);
  if (key == "adhan") return read_string(v, s.adhan);
  if (key == "adhanFileName") return read_optional_string(v, s.adhanFileName);
  if (key == "muteUntilMs") return read_optional_integer(v, s.muteUntilMs);
  if (key == "showsWallpaper") return read_bool(v, s.showsWallpaper);
  if (key == "pauseOnBattery") return read_bool(v, s.pauseOnBattery);
  if (key == "shareUsage") return read_bool(v, s.shareUsage);
  if (key == "installId") return read_string(v, s.installId);
  if (key == "lastSnapshotDay") return read_string(v, s.lastSnapshotDay);
  if (key == "reported") {
    s.reported = v;
    return true;
  }
  if (key == "menuOpens") return read_integer(v, s.menuOpens);
  return true;  // unknown keys are skipped
}


void call(const std::function<void()>& hook) {
  if (hook) hook();
}

}  // namespace

std::int64_t system_now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

bool same(const Settings& a, const Settings& b) {
  return a.onboarded == b.onboarded && a.language == b.language && a.cityId == b.cityId &&
         a.showPrayerTimes == b.showPrayerTimes && a.scene == b.scene && a.markers == b.markers &&
         a.showsAllTimes == b.showsAllTimes && a.method == b.method && a.asrSchool == b.asrSchool &&
         a.hijriAdjustmentDays == b.hijriAdjustmentDays && a.notificationsOn == b.notificationsOn &&
         a.adhan == b.adhan && a.adhanFileName == b.adhanFileName &&
         a.muteUntilMs == b.muteUntilMs && a.showsWallpaper == b.showsWallpaper &&
         a.pauseOnBattery == b.pauseOnBattery && a.shareUsage == b.shareUsage &&
         a.installId == b.installId && a.lastSnapshotDay == b.lastSnapshotDay &&
         a.reported == b.reported && a.menuOpens == b.menuOpens;
}

Json to_json(const Settings& s) {
  Json j = Json::object();
  j["onboarded"] = s.onboarded;
  j["language"] = s.language;
  j["cityId"] = s.cityId ? Json(*s.cityId) : Json(nullptr);
  j["showPrayerTimes"] = s.showPrayerTimes;
  j["scene"] = s.scene;
  j["markers"] = s.markers;
  j["showsAllTimes"] = s.showsAllTimes;
  j["method"] = s.method;
  j["asrSchool"] = s.asrSchool;
  j["hijriAdjustmentDays"] = s.hijriAdjustmentDays;
  j["notificationsOn"] = s.notificationsOn;
  j["adhan"] = s.adhan;
  j["adhanFileName"] = s.adhanFileName ? Json(*s.adhanFileName) : Json(nullptr);
  j["muteUntilMs"] = s.muteUntilMs ? Json(*s.muteUntilMs) : Json(nullptr);
  j["showsWallpaper"] = s.showsWallpaper;
  j["pauseOnBattery"] = s.pauseOnBattery;
  j["shareUsage"] = s.shareUsage;
  j["installId"] = s.installId;
  j["lastSnapshotDay"] = s.lastSnapshotDay;
  j["reported"] = s.reported;
  j["menuOpens"] = s.menuOpens;
  return j;
}

// Strings in the record come from strict JSON and so are valid UTF-8; `replace` only
// guards records built in code.
std::string to_file_text(const Settings& s) {
  return to_json(s).dump(2, ' ', false, Json::error_handler_t::replace);
}

std::string to_compact(const Settings& s) {
  return to_json(s).dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<Json> parse_strict(std::string_view text) {
  // A byte-order mark is not white space: the text is not one JSON value.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") return std::nullopt;
  std::vector<std::set<std::string>> open_objects;
  bool duplicate = false;
  auto watch = [&](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
        open_objects.emplace_back();
        break;
      case Json::parse_event_t::key:
        if (!open_objects.empty() && !open_objects.back().insert(parsed.get<std::string>()).second)
          duplicate = true;
        break;
      case Json::parse_event_t::object_end:
        if (!open_objects.empty()) open_objects.pop_back();
        break;
      default:
        break;
    }
    return true;
  };
  Json value = Json::parse(text.begin(), text.end(), watch, /*allow_exceptions=*/false,
                           /*ignore_comments=*/false);
  if (value.is_discarded() || duplicate) return std::nullopt;
  return value;
}

std::optional<Settings> from_json(const Json& object) {
  if (!object.is_object()) return std::nullopt;
  Settings s;
  for (const auto& [key, value] : object.items()) {
    if (!read_field(s, key, value)) return std::nullopt;
  }
  return s;
}

std::optional<Settings> read_record(std::string_view text) {
  auto json = parse_strict(text);
  if (!json) return std::nullopt;
  return from_json(*json);
}

std::string new_install_id() {
  std::array<std::uint64_t, 2> bits{};
  bool filled = false;
#if defined(__linux__)
  filled = getrandom(bits.data(), sizeof bits, 0) == static_cast<ssize_t>(sizeof bits);
#endif
  if (!filled) {
    std::random_device device;
    for (auto& b : bits) b = (static_cast<std::uint64_t>(device()) << 32) | device();
  }
  char text[33];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(bits[0]),
                static_cast<unsigned long long>(bits[1]));
  return text;
}

void repair(Settings& s, const std::function<std::string()>& make_id) {
  if (!one_of(s.markers, MARKERS)) s.markers = "prayerTimes";
  if (!one_of(s.language, LANGUAGES)) s.language = "system";
  if (!one_of(s.asrSchool, ASR_SCHOOLS)) s.asrSchool = "standard";
  if (!one_of(s.adhan, ADHANS)) s.adhan = "madinah";
  if (s.scene.empty() || s.scene.size() > MAX_NAME_BYTES) s.scene = "automatic";
  if (s.method.empty() || s.method.size() > MAX_NAME_BYTES) s.method = "automatic";
  s.hijriAdjustmentDays =
      std::clamp(s.hijriAdjustmentDays, -MAX_HIJRI_ADJUSTMENT, MAX_HIJRI_ADJUSTMENT);
  if (s.installId.empty()) s.installId = make_id();
}

Store::Store(std::optional<std::filesystem::path> file, Settings settings)
    : file_(std::move(file)), current_(std::move(settings)) {}

std::unique_ptr<Store> Store::load(std::optional<std::filesystem::path> folder) {
  std::optional<std::filesystem::path> file;
  if (folder) file = *folder / SETTINGS_FILE;
  Settings settings;
  if (file) {
    std::ifstream in(*file, std::ios::binary);
    if (in) {
      std::ostringstream text;
      text << in.rdbuf();
      if (in.good() || in.eof()) {
        if (auto read = read_record(text.str())) settings = std::move(*read);
      }
    }
  }
  repair(settings);
  std::unique_ptr<Store> store(new Store(std::move(file), std::move(settings)));
  store->save();
  return store;
}

Settings Store::get() const {
  std::lock_guard lock(record_lock_);
  return current_;
}

Store::Change Store::update(const Json& patch) {
  Change change;
  {
    std::lock_guard lock(record_lock_);
    change.before = current_;
    Json merged = to_json(current_);
    if (patch.is_object()) {
      for (const auto& [key, value] : patch.items()) {
        if (merged.contains(key)) merged[key] = value;
      }
    }
    if (auto next = from_json(merged)) {
      repair(*next);
      current_ = std::move(*next);
    }
    change.after = current_;
  }
  save();
  return change;
}

void Store::save() const {
  if (!file_) return;
  std::lock_guard file_lock(file_lock_);
  std::error_code ignored;
  std::filesystem::create_directories(file_->parent_path(), ignored);
  std::string text;
  {
    std::lock_guard lock(record_lock_);
    text = to_file_text(current_);
  }
  const auto fresh = file_->parent_path() / SETTINGS_FILE_NEW;
  {
    std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
    if (!out) return;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) return;
  }
  std::filesystem::rename(fresh, *file_, ignored);
}

Settings apply_settings(Store& store, const Json& patch, const SettingsHooks& hooks) {
  const auto [before, after] = store.update(patch);
  if (same(before, after)) return after;

  if (before.adhan != after.adhan || before.adhanFileName != after.adhanFileName) {
    call(hooks.stop_adhan);
    if (hooks.set_adhan_source) hooks.set_adhan_source(after);
  }
  if (before.showPrayerTimes != after.showPrayerTimes ||
      before.notificationsOn != after.notificationsOn || before.muteUntilMs != after.muteUntilMs ||
      before.adhan != after.adhan) {
    const std::int64_t now = hooks.now_ms ? hooks.now_ms() : system_now_ms();
    const bool muted = after.muteUntilMs && now < *after.muteUntilMs;
    if (!after.showPrayerTimes || muted) call(hooks.stop_adhan);
    call(hooks.reschedule_notifications);
  }
  if (before.pauseOnBattery != after.pauseOnBattery ||
      before.showsWallpaper != after.showsWallpaper) {
    call(hooks.evaluate_pause);
  }
  call(hooks.refresh_menu);
  if (hooks.broadcast) hooks.broadcast(SETTINGS_EVENT, to_compact(after));
  return after;
}

}  // namespace lumeira::settings
