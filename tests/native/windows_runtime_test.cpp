// The facts under the Windows notifications and location: the Windows time of a moment, the
// application identifier and its shortcut property, and the interface identifiers the Windows
// layer declares itself, each read back from the Windows SDK's own headers when they are here.
#include "system/windows_runtime.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace lumeira::system {
namespace {

TEST(WindowsRuntime, WindowsTimeOfAMoment) {
  struct Case {
    std::int64_t at_ms;
    std::optional<std::int64_t> expected;
  };
  constexpr std::int64_t MAX = std::numeric_limits<std::int64_t>::max();
  const Case cases[] = {
      {0, 116'444'736'000'000'000},                      // 1970-01-01, the Unix epoch
      {1, 116'444'736'000'010'000},                      // one millisecond is 10,000 units
      {1'735'732'800'000, 133'802'064'000'000'000},      // 2025-01-01 12:00 UTC, counted from 1601
      {-11'644'473'600'000, 0},                          // 1601-01-01, the Windows epoch
      {-11'644'473'600'001, std::nullopt},               // before it
      {910'692'730'085'477, 9'223'372'036'854'770'000},     // the last millisecond that fits
      {910'692'730'085'478, std::nullopt},                 // one past it
      {std::numeric_limits<std::int64_t>::min(), std::nullopt},
      {MAX, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(windows_time(c.at_ms), c.expected) << "at_ms " << c.at_ms;
  }
}

TEST(WindowsRuntime, IdentityOfTheDirectCopy) {
  EXPECT_EQ(APP_USER_MODEL_ID, "Lumeira.Desktop");
  // propkey.h: PKEY_AppUserModel_ID = {9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}, 5.
  EXPECT_EQ(to_string(APP_USER_MODEL_ID_KEY.format), "9f4c2855-9f79-4b39-a8d0-e1d42de1d5f3");
  EXPECT_EQ(APP_USER_MODEL_ID_KEY.id, 5u);
}

TEST(WindowsRuntime, GuidText) {
  EXPECT_EQ(to_string(Guid{}), "00000000-0000-0000-0000-000000000000");
  EXPECT_EQ(to_string(Guid{0x0000000a, 0x00b0, 0x0c00, {1, 2, 3, 4, 5, 6, 7, 0xff}}),
            "0000000a-00b0-0c00-0102-0304050607ff");
}

// The SDK's winrt folder: LUMEIRA_WINDOWS_SDK_WINRT, or where tools/windows/restore-sdk-headers.sh
// copies the headers.
std::filesystem::path sdk_winrt_folder() {
  if (const char* given = std::getenv("LUMEIRA_WINDOWS_SDK_WINRT"); given && *given) return given;
#ifdef LUMEIRA_SOURCE_DIR
  return std::filesystem::path(LUMEIRA_SOURCE_DIR) / "build-windows" / "windows-sdk" / "winrt";
#else
  return {};
#endif
}

// Every interface the header declares, name to identifier: named ones as
// MIDL_INTERFACE("iid") followed by "IName : public", parameterised ones as
// struct __declspec(uuid("iid")) followed by "IName<arguments> : ...".
std::map<std::string, std::string> declared_in(const std::filesystem::path& header) {
  std::ifstream in(header, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  static const std::regex DECLARATION(
      R"re((?:MIDL_INTERFACE|struct __declspec\(uuid)\("([0-9a-fA-F-]{36})"\)\)?\s*\n\s*([^\n]+?)\s+:)re");
  std::map<std::string, std::string> found;
  for (auto it = std::sregex_iterator(all.begin(), all.end(), DECLARATION);
       it != std::sregex_iterator(); ++it) {
    std::string iid = (*it)[1];
    for (auto& ch : iid) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    found.emplace((*it)[2], iid);
  }
  return found;
}

TEST(WindowsRuntime, InterfaceIdentifiersMatchTheSdk) {
  const auto folder = sdk_winrt_folder();
  if (!std::filesystem::exists(folder / NOTIFICATIONS_HEADER)) {
    GTEST_SKIP() << "the Windows SDK's headers are not in " << folder
                 << " (tools/windows/restore-sdk-headers.sh restores them, or set "
                    "LUMEIRA_WINDOWS_SDK_WINRT): the interface identifiers are not checked";
  }
  std::map<std::string_view, std::map<std::string, std::string>> headers;
  for (const auto& known : RUNTIME_INTERFACES) {
    auto [slot, fresh] = headers.try_emplace(known.header);
    if (fresh) {
      slot->second = declared_in(folder / known.header);
      ASSERT_GT(slot->second.size(), 10u) << "no declarations read from " << known.header;
    }
    const auto found = slot->second.find(std::string(known.name));
    ASSERT_NE(found, slot->second.end()) << known.name << " is not declared in " << known.header;
    EXPECT_EQ(to_string(known.iid), found->second) << known.name;
  }
}

TEST(WindowsRuntime, EachInterfaceIsDeclaredOnce) {
  for (std::size_t i = 0; i < RUNTIME_INTERFACES.size(); ++i) {
    EXPECT_EQ(&runtime_iid(RUNTIME_INTERFACES[i].name), &RUNTIME_INTERFACES[i].iid);
    for (std::size_t j = i + 1; j < RUNTIME_INTERFACES.size(); ++j) {
      EXPECT_NE(RUNTIME_INTERFACES[i].iid, RUNTIME_INTERFACES[j].iid) << RUNTIME_INTERFACES[i].name;
    }
  }
}

}  // namespace
}  // namespace lumeira::system
