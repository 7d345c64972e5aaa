#include "settings/settings.hpp"

#include <algorithm>
#include <array>
#include <concepts>
#include <cstdio>
#include <limits>
#include <random>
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

template <std::size_t N>
bool one_of(std::string_view value, const std::array<std::string_view, N>& allowed) {
  return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

// Each kind of field is read, written and described by one overload below; the fields
// themselves are listed once, in for_each_field.

// Integers: nlohmann keeps parsed non-negative integers as unsigned and negative ones as
// signed; fractions and exponents are floats, never integers.
template <std::integral T>
bool read_value(const Json& value, T& out) {
  if (value.is_number_unsigned()) {
    const auto v = value.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return false;
    out = static_cast<T>(v);
    return true;
  }
  if (value.is_number_integer()) {
    const auto v = value.get<std::int64_t>();
    if (!std::in_range<T>(v)) return false;
    out = static_cast<T>(v);
    return true;
  }
  return false;
}

bool read_value(const Json& value, bool& out) {
  if (!value.is_boolean()) return false;
  out = value.get<bool>();
  return true;
}

bool read_value(const Json& value, std::string& out) {
  if (!value.is_string()) return false;
  out = value.get<std::string>();
  return true;
}

// `reported` as its writer makes it: null, or an object that maps tracked setting names to
// strings. Anything else is not a baseline the pages can use.
bool read_value(const Json& value, Json& out) {
  if (!value.is_null()) {
    if (!value.is_object()) return false;
    for (const auto& [name, tracked] : value.items()) {
      if (!tracked.is_string() || !one_of(name, TRACKED_SETTINGS)) return false;
    }
  }
  out = value;
  return true;
}

// Optional fields take null for none. A reader that refuses a value leaves its field as it
// was.
template <typename T>
bool read_value(const Json& value, std::optional<T>& out) {
  if (value.is_null()) {
    out.reset();
    return true;
  }
  T v{};
  if (!read_value(value, v)) return false;
  out = std::move(v);
  return true;
}

template <std::integral T>
std::string wanted(const T&) {
  return "an integer from " + std::to_string(std::numeric_limits<T>::min()) + " to " +
         std::to_string(std::numeric_limits<T>::max());
}
std::string wanted(const bool&) { return "true or false"; }
std::string wanted(const std::string&) { return "a string"; }
std::string wanted(const Json&) { return "null or an object of tracked settings as strings"; }
template <typename T>
std::string wanted(const std::optional<T>&) {
  return "null or " + wanted(T{});
}

template <typename T>
Json value_of(const T& field) {
  return Json(field);
}
template <typename T>
Json value_of(const std::optional<T>& field) {
  return field ? Json(*field) : Json(nullptr);
}

}  // namespace

Json to_json(const Settings& s) {
  Json j = Json::object();
  for_each_field(s, [&](const char* key, const auto& field) { j[key] = value_of(field); });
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

std::optional<Settings> from_json(const Json& object) {
  if (!object.is_object()) return std::nullopt;
  Settings s;
  bool usable = true;
  for_each_field(s, [&](const char* key, auto& field) {
    const auto found = object.find(key);
    if (usable && found != object.end()) usable = read_value(*found, field);
  });
  if (!usable) return std::nullopt;
  return s;
}

FileRecord read_file_record(std::string_view text) {
  FileRecord record;
  // Unlike a patch, a file may begin with a byte-order mark, which some editors write and
  // json::parse skips: the user's record is worth more than the rule.
  auto parsed = json::parse(text);
  if (!parsed.value) {
    record.problem = std::move(parsed.problem);
    return record;
  }
  if (!parsed.value->is_object()) {
    record.problem = "it is not a JSON object";
    return record;
  }
  Settings s;
  for_each_field(s, [&](const char* key, auto& field) {
    const auto found = parsed.value->find(key);
    if (found == parsed.value->end()) return;
    if (const auto doubt = parsed.doubtful.find(key); doubt != parsed.doubtful.end()) {
      record.rejected.push_back(std::string(key) + " " + doubt->second);
    } else if (!read_value(*found, field)) {
      record.rejected.push_back(std::string(key) + " is not " + wanted(field));
    }
  });
  record.settings = std::move(s);
  return record;
}

std::optional<Settings> read_record(std::string_view text) {
  auto json = json::parse_strict(text);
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

}  // namespace lumeira::settings
