#include "settings/settings.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <system_error>
#include <vector>

#if defined(__linux__)
#include <sys/random.h>
#endif

#include "system/files.hpp"

namespace lumeira::settings {
namespace {

constexpr std::array<std::string_view, 4> MARKERS = {"prayerTimes", "sunriseAndSunset",
                                                     "goldenHour", "skyOnly"};
constexpr std::array<std::string_view, 3> LANGUAGES = {"system", "ar", "en"};
constexpr std::array<std::string_view, 2> ASR_SCHOOLS = {"standard", "hanafi"};
constexpr std::array<std::string_view, 3> ADHANS = {"madinah", "file", "off"};
constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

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

// A `reported` value as its writer makes it: null, or an object that maps tracked
// setting names to strings. Anything else is not a baseline the pages can use.
bool read_reported(const Json& value, Json& out) {
  if (!value.is_null()) {
    if (!value.is_object()) return false;
    for (const auto& [name, tracked] : value.items()) {
      if (!tracked.is_string()) return false;
      if (std::find(TRACKED_SETTINGS.begin(), TRACKED_SETTINGS.end(), name) ==
          TRACKED_SETTINGS.end())
        return false;
    }
  }
  out = value;
  return true;
}

// Each field with its reader and what its value must be, in the record's order.
struct Field {
  std::string_view key;
  bool (*read)(Settings&, const Json&);
  std::string_view wants;
};

constexpr std::array<Field, 21> FIELDS = {{
    {"onboarded", [](Settings& s, const Json& v) { return read_bool(v, s.onboarded); },
     "true or false"},
    {"language", [](Settings& s, const Json& v) { return read_string(v, s.language); },
     "a string"},
    {"cityId", [](Settings& s, const Json& v) { return read_optional_integer(v, s.cityId); },
     "null or an integer from 0 to 4294967295"},
    {"showPrayerTimes", [](Settings& s, const Json& v) { return read_bool(v, s.showPrayerTimes); },
     "true or false"},
    {"scene", [](Settings& s, const Json& v) { return read_string(v, s.scene); }, "a string"},
    {"markers", [](Settings& s, const Json& v) { return read_string(v, s.markers); },
     "a string"},
    {"showsAllTimes", [](Settings& s, const Json& v) { return read_bool(v, s.showsAllTimes); },
     "true or false"},
    {"method", [](Settings& s, const Json& v) { return read_string(v, s.method); }, "a string"},
    {"asrSchool", [](Settings& s, const Json& v) { return read_string(v, s.asrSchool); },
     "a string"},
    {"hijriAdjustmentDays",
     [](Settings& s, const Json& v) { return read_integer(v, s.hijriAdjustmentDays); },
     "an integer from -2147483648 to 2147483647"},
    {"notificationsOn", [](Settings& s, const Json& v) { return read_bool(v, s.notificationsOn); },
     "true or false"},
    {"adhan", [](Settings& s, const Json& v) { return read_string(v, s.adhan); }, "a string"},
    {"adhanFileName",
     [](Settings& s, const Json& v) { return read_optional_string(v, s.adhanFileName); },
     "null or a string"},
    {"muteUntilMs", [](Settings& s, const Json& v) { return read_optional_integer(v, s.muteUntilMs); },
     "null or a 64-bit integer"},
    {"showsWallpaper", [](Settings& s, const Json& v) { return read_bool(v, s.showsWallpaper); },
     "true or false"},
    {"pauseOnBattery", [](Settings& s, const Json& v) { return read_bool(v, s.pauseOnBattery); },
     "true or false"},
    {"shareUsage", [](Settings& s, const Json& v) { return read_bool(v, s.shareUsage); },
     "true or false"},
    {"installId", [](Settings& s, const Json& v) { return read_string(v, s.installId); },
     "a string"},
    {"lastSnapshotDay", [](Settings& s, const Json& v) { return read_string(v, s.lastSnapshotDay); },
     "a string"},
    {"reported", [](Settings& s, const Json& v) { return read_reported(v, s.reported); },
     "null or an object of tracked settings as strings"},
    {"menuOpens", [](Settings& s, const Json& v) { return read_integer(v, s.menuOpens); },
     "an integer from 0 to 4294967295"},
}};

const Field* field_named(const std::string& key) {
  for (const auto& f : FIELDS) {
    if (f.key == key) return &f;
  }
  return nullptr;
}

// Builds the value of a JSON text as nlohmann's own reader does, and besides notes what the
// strict rules refuse: a key given twice (and under which top-level key), nesting past
// MAX_JSON_DEPTH (reading stops there, before anything deep is built).
class Reader final : public nlohmann::json_sax<Json> {
 public:
  explicit Reader(Json& root) : root_(root) {}

  bool null() override { return add(nullptr); }
  bool boolean(bool v) override { return add(v); }
  bool number_integer(number_integer_t v) override { return add(v); }
  bool number_unsigned(number_unsigned_t v) override { return add(v); }
  bool number_float(number_float_t v, const string_t&) override { return add(v); }
  bool string(string_t& v) override { return add(std::move(v)); }
  bool binary(binary_t& v) override { return add(Json::binary(std::move(v))); }

  bool start_object(std::size_t) override { return open(Json::object()); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_object() override {
    keys_.pop_back();
    open_.pop_back();
    return true;
  }
  bool end_array() override {
    open_.pop_back();
    return true;
  }

  bool key(string_t& key) override {
    const bool top = open_.size() == 1;
    if (top) top_key_ = key;
    if (!keys_.back().insert(key).second)
      doubtful_.emplace(top_key_, top ? "is given twice" : "holds a key given twice");
    next_ = &(*open_.back())[key];  // a repeated key keeps its last value
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    // "[json.exception.parse_error.101] parse error at line 1, column 2: ...; last read: ..."
    // without the library's tag and the echoed bytes, which may not even be text.
    std::string what = e.what();
    if (const auto tag = what.find("] "); what.starts_with("[json.") && tag != std::string::npos)
      what.erase(0, tag + 2);
    if (const auto echo = what.find("; last read"); echo != std::string::npos) what.erase(echo);
    error_ = what;
    return false;
  }

  bool too_deep() const { return too_deep_; }
  const std::string& error() const { return error_; }
  /// Top-level keys whose value the strict rules refuse, with the reason.
  const std::map<std::string, std::string>& doubtful() const { return doubtful_; }

 private:
  Json* place(Json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    *next_ = std::move(value);
    return next_;
  }
  bool add(Json value) {
    place(std::move(value));
    return true;
  }
  bool open(Json container) {
    if (open_.size() >= MAX_JSON_DEPTH) {
      too_deep_ = true;
      return false;
    }
    const bool object = container.is_object();
    open_.push_back(place(std::move(container)));
    if (object) keys_.emplace_back();
    return true;
  }

  Json& root_;
  std::vector<Json*> open_;                // the arrays and objects being filled
  std::vector<std::set<std::string>> keys_;  // the keys seen in each open object
  Json* next_ = nullptr;                   // where an object's next value goes
  std::string top_key_;
  std::map<std::string, std::string> doubtful_;
  bool too_deep_ = false;
  std::string error_;
};

struct Parsed {
  std::optional<Json> value;
  std::string problem;  // why there is no value
  std::map<std::string, std::string> doubtful;
};

Parsed parse(std::string_view text) {
  Json root;
  Reader reader(root);
  const bool whole = Json::sax_parse(text.begin(), text.end(), &reader,
                                     Json::input_format_t::json, /*strict=*/true,
                                     /*ignore_comments=*/false);
  Parsed parsed;
  if (reader.too_deep()) {
    parsed.problem = "it nests arrays or objects more than " + std::to_string(MAX_JSON_DEPTH) +
                     " levels deep";
  } else if (!whole) {
    parsed.problem = reader.error().empty() ? "it is not JSON" : reader.error();
  } else {
    parsed.value = std::move(root);
    parsed.doubtful = reader.doubtful();
  }
  return parsed;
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
  if (text.starts_with(BYTE_ORDER_MARK)) return std::nullopt;
  auto parsed = parse(text);
  if (!parsed.value || !parsed.doubtful.empty()) return std::nullopt;
  return std::move(parsed.value);
}

std::optional<Settings> from_json(const Json& object) {
  if (!object.is_object()) return std::nullopt;
  Settings s;
  for (const auto& [key, value] : object.items()) {
    const Field* field = field_named(key);
    if (field != nullptr && !field->read(s, value)) return std::nullopt;
  }
  return s;
}

FileRecord read_file_record(std::string_view text) {
  FileRecord record;
  // Editors on some systems begin UTF-8 text with a byte-order mark; JSON readers may
  // ignore it, and the user's record is worth more than the rule.
  if (text.starts_with(BYTE_ORDER_MARK)) text.remove_prefix(BYTE_ORDER_MARK.size());
  auto parsed = parse(text);
  if (!parsed.value) {
    record.problem = std::move(parsed.problem);
    return record;
  }
  if (!parsed.value->is_object()) {
    record.problem = "it is not a JSON object";
    return record;
  }
  Settings s;
  for (const auto& [key, value] : parsed.value->items()) {
    const Field* field = field_named(key);
    if (field == nullptr) continue;  // unknown keys are skipped
    if (const auto doubt = parsed.doubtful.find(key); doubt != parsed.doubtful.end()) {
      record.rejected.push_back(key + " " + doubt->second);
      continue;
    }
    // A reader that refuses a value leaves its field as it was: the default.
    if (!field->read(s, value)) record.rejected.push_back(key + " is not " + std::string(field->wants));
  }
  record.settings = std::move(s);
  return record;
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

Store::Store(std::optional<std::filesystem::path> file, Settings settings, Report report)
    : file_(std::move(file)), report_(std::move(report)), current_(std::move(settings)) {}

namespace {

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& part : parts) {
    if (!out.empty()) out += ", ";
    out += part;
  }
  return out;
}

// Keeps a settings file that could not be read whole beside the record, replacing the one
// kept before. With its text at hand the text is copied, so that settings.json stays until
// the new record replaces it; anything else (a folder, a pipe, a file too large to read) is
// moved aside, which also clears the way for the new record. Says where the file went, or
// why it could not be kept.
std::string keep_unusable(const std::filesystem::path& file, const system::SmallFile& read) {
  const auto kept = file.parent_path() / SETTINGS_FILE_UNUSABLE;
  std::error_code error;
  if (read.kind == system::SmallFile::Kind::text) {
    error = system::write_private_file(kept, read.text);
  } else {
    std::filesystem::remove(kept, error);
    error.clear();
    std::filesystem::rename(file, kept, error);
  }
  if (error) return "the file could not be kept: " + error.message();
  return "the file as it was is kept as " + kept.string();
}

}  // namespace

std::unique_ptr<Store> Store::load(std::optional<std::filesystem::path> folder, Report report) {
  std::optional<std::filesystem::path> file;
  if (folder) file = *folder / SETTINGS_FILE;
  Settings settings;
  if (file) {
    const auto read = system::read_small_file(*file, MAX_SETTINGS_BYTES);
    std::string trouble;
    if (read.kind == system::SmallFile::Kind::unusable) {
      trouble = "settings.json could not be read (" + read.problem + "); the defaults are used";
    } else if (read.kind == system::SmallFile::Kind::text) {
      auto record = read_file_record(read.text);
      if (!record.settings) {
        trouble = "settings.json could not be read (" + record.problem + "); the defaults are used";
      } else {
        settings = std::move(*record.settings);
        if (!record.rejected.empty())
          trouble = "settings.json: " + joined(record.rejected) + "; the default is used for " +
                    (record.rejected.size() == 1 ? "it" : "each");
      }
    }
    if (!trouble.empty()) {
      trouble += "; " + keep_unusable(*file, read);
      if (report) report(trouble);
    }
  }
  repair(settings);
  std::unique_ptr<Store> store(new Store(std::move(file), std::move(settings), std::move(report)));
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
    // A record whose file the next start would refuse as too large is not taken either.
    if (auto next = from_json(merged)) {
      repair(*next);
      if (to_file_text(*next).size() <= MAX_SETTINGS_BYTES) current_ = std::move(*next);
    }
    change.after = current_;
  }
  save();
  return change;
}

void Store::report_failure(const std::string& step, const std::filesystem::path& path,
                           std::error_code error) const {
  const std::string kind = step + " " + error.category().name() + " " + std::to_string(error.value());
  if (!reported_failures_.insert(kind).second || !report_) return;
  report_("settings not saved: cannot " + step + " " + path.string() + ": " + error.message());
}

void Store::save() const {
  if (!file_) return;
  std::lock_guard file_lock(file_lock_);
  const auto folder = file_->parent_path();
  if (const auto error = system::make_private_folder(folder)) {
    return report_failure("make the folder", folder, error);
  }
  std::string text;
  {
    std::lock_guard lock(record_lock_);
    text = to_file_text(current_);
  }
  const auto fresh = folder / SETTINGS_FILE_NEW;
  std::error_code error = system::write_private_file(fresh, text);
  if (error) {
    report_failure("write", fresh, error);
  } else {
    std::filesystem::rename(fresh, *file_, error);
    if (error) report_failure("replace", *file_, error);
  }
  // A torn or unplaced .new would only mislead whoever looks into the folder.
  if (error) {
    std::error_code ignored;
    if (!std::filesystem::is_directory(fresh, ignored)) std::filesystem::remove(fresh, ignored);
  }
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
