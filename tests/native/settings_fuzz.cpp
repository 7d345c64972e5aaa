// libFuzzer target for the settings readers and the patch path: whatever the bytes (nested
// without end included), nothing crashes, and every record that comes out is a valid
// repaired record that survives its own file and compact forms unchanged.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "settings/settings.hpp"

namespace {

using lumeira::Json;
using lumeira::settings::Settings;

void require(bool condition) {
  if (!condition) std::abort();
}

bool one_of(const std::string& v, std::initializer_list<std::string_view> allowed) {
  for (auto a : allowed)
    if (v == a) return true;
  return false;
}

void check_repaired(const Settings& s) {
  require(one_of(s.markers, {"prayerTimes", "sunriseAndSunset", "goldenHour", "skyOnly"}));
  require(one_of(s.language, {"system", "ar", "en"}));
  require(one_of(s.asrSchool, {"standard", "hanafi"}));
  require(one_of(s.adhan, {"madinah", "file", "off"}));
  require(!s.scene.empty() && s.scene.size() <= 40);
  require(!s.method.empty() && s.method.size() <= 40);
  require(s.hijriAdjustmentDays >= -2 && s.hijriAdjustmentDays <= 2);
  require(!s.installId.empty());
  for (const auto& text : {lumeira::settings::to_file_text(s), lumeira::settings::to_compact(s)}) {
    const auto back = lumeira::settings::read_record(text);
    require(back.has_value());
    require(*back == s);
  }
}

std::string fixed_id() { return "0123456789abcdef0123456789abcdef"; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // As a settings file: the forgiving reading either gives a record or says why not, and
  // agrees with the strict reading wherever that one accepts the text.
  auto file = lumeira::settings::read_file_record(text);
  if (file.settings) {
    lumeira::settings::repair(*file.settings, fixed_id);
    check_repaired(*file.settings);
  } else {
    require(!file.problem.empty());
  }
  if (auto record = lumeira::settings::read_record(text)) {
    require(file.rejected.empty());
    lumeira::settings::repair(*record, fixed_id);
    require(file.settings && *record == *file.settings);
    check_repaired(*record);
  }

  // As a patch sent by a page, applied to a record in memory: the result is repaired and
  // current, and a patch that changes nothing leaves the record as it was.
  if (auto patch = lumeira::json::parse_strict(text)) {
    auto store = lumeira::settings::Store::load(std::nullopt);
    const auto before = store->get();
    const auto change = store->update(*patch);
    require(change.before == before);
    check_repaired(change.after);
    require(change.after == store->get());
    if (!patch->is_object() || patch->empty()) require(change.after == before);
  }
  return 0;
}
