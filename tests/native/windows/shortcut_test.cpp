// The installer's shortcut helper: a shortcut written with the application's identifier reads
// back with it, and failures come back as texts.
#include "platform/windows/shortcut.hpp"

#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <variant>

namespace lumeira::platform::windows {
namespace {

class ShortcutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    folder_ = std::filesystem::temp_directory_path() /
              ("lumeira-shortcut-test-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_ / "Programs" / "Lumeira");
    target_ = folder_ / "Programs" / "Lumeira" / "lumeira.exe";
    std::ofstream(target_) << "MZ";
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    CoUninitialize();
  }
  std::filesystem::path folder_;
  std::filesystem::path target_;
};

// Wine's shell links accept the identifier but keep no properties: their property store
// answers E_NOTIMPL when read, and the saved file holds no property block. There the
// identifier cannot be checked; everything else can.
constexpr const char* NO_PROPERTIES = "(0x80004001)";

ReadShortcut read_back(const std::filesystem::path& link) {
  auto read = read_shortcut(link);
  if (auto* error = std::get_if<std::string>(&read)) {
    ADD_FAILURE() << *error;
    return {};
  }
  return std::get<ReadShortcut>(read);
}

TEST_F(ShortcutTest, WritesTheTargetAndTheDescription) {
  const auto link = folder_ / "Lumeira.lnk";
  ASSERT_EQ(write_shortcut(link, {target_, L"", L"The sky on your desktop", L"Lumeira.Desktop"}),
            "");
  const ReadShortcut read = read_back(link);
  EXPECT_TRUE(std::filesystem::equivalent(read.shortcut.target, target_)) << read.shortcut.target;
  EXPECT_EQ(read.shortcut.description, L"The sky on your desktop");
  EXPECT_EQ(read.shortcut.arguments, L"");
}

TEST_F(ShortcutTest, TheIdentifierReadsBackAndReplacesAnEarlierOne) {
  const auto link = folder_ / "Lumeira.lnk";
  ASSERT_EQ(write_shortcut(link, {target_, L"", L"", L"Someone.Else"}), "");
  ASSERT_EQ(write_shortcut(link, {target_, L"", L"", L"Lumeira.Desktop"}), "");
  const ReadShortcut read = read_back(link);
  if (read.app_id_error.find(NO_PROPERTIES) != std::string::npos) {
    GTEST_SKIP() << "this system's shell links keep no properties (Wine): " << read.app_id_error;
  }
  EXPECT_EQ(read.app_id_error, "");
  EXPECT_EQ(read.shortcut.app_id, L"Lumeira.Desktop");

  const auto plain = folder_ / "Plain.lnk";
  ASSERT_EQ(write_shortcut(plain, {target_, L"", L"", L""}), "");
  EXPECT_EQ(read_back(plain).shortcut.app_id, L"");
}

TEST_F(ShortcutTest, FailuresAreTexts) {
  // A folder that does not exist cannot hold the shortcut; a missing or foreign file is no
  // shortcut.
  const std::string unsaved =
      write_shortcut(folder_ / "missing" / "Lumeira.lnk", {target_, L"", L"", L"Lumeira.Desktop"});
  EXPECT_NE(unsaved.find("saving the shortcut"), std::string::npos) << unsaved;

  const auto missing = read_shortcut(folder_ / "none.lnk");
  ASSERT_TRUE(std::holds_alternative<std::string>(missing));
  EXPECT_NE(std::get<std::string>(missing).find("reading the shortcut"), std::string::npos);

  std::ofstream(folder_ / "text.lnk") << "not a shell link";
  const auto foreign = read_shortcut(folder_ / "text.lnk");
  ASSERT_TRUE(std::holds_alternative<std::string>(foreign));
  EXPECT_NE(std::get<std::string>(foreign).find("reading the shortcut"), std::string::npos);
}

}  // namespace
}  // namespace lumeira::platform::windows
