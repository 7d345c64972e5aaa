// The data folder, the system facts, links and start at sign-in against Wine's own registry,
// known folders and process creation.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>

#include "log/log.hpp"
#include "platform/windows/system.hpp"
#include "system/data_folder.hpp"
#include "system/facts.hpp"
#include "system/links.hpp"
#include "test_folder.hpp"
#include "windows/child_process.hpp"

namespace {

namespace fs = std::filesystem;
using lumeira::platform::windows::narrow;
using lumeira::platform::windows::widen;
using lumeira::system::StartupState;
using lumeira::testing::read_file;
using lumeira::testing::TempFolder;

// LOCALAPPDATA must be set for the expected path to be built at all; the test then sends one log
// line into the folder that data_folder returns and finds it in lumeira.log there.
TEST(WindowsDataFolder, IsLocalAppDataJoinedWithTheIdentifierAndTakesTheLog) {
  const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
  ASSERT_NE(local, nullptr);
  const auto folder = lumeira::system::data_folder();
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->wstring(), (fs::path(local) / L"com.lumeira.app").wstring());

  std::error_code ignored;
  // Whether the folder was already there decides the cleanup below: an existing data folder loses
  // only the log file, and one the log created is removed whole.
  const bool existed = fs::exists(*folder, ignored);
  lumeira::log::set_folder(folder);
  EXPECT_TRUE(lumeira::log::line("from the data folder test \xD8\xB9"));
  // The log is detached from the folder before the file is read and deleted, so no later test
  // writes into it.
  lumeira::log::set_folder(std::nullopt);
  const std::string log = read_file(*folder / "lumeira.log");
  // The leading space and the trailing newline make the match a whole logged line after its
  // prefix, with the two bytes outside ASCII kept as written.
  EXPECT_NE(log.find(" from the data folder test \xD8\xB9\n"), std::string::npos) << log;
  if (existed) {
    fs::remove(*folder / "lumeira.log", ignored);
  } else {
    fs::remove_all(*folder, ignored);
  }
}

TEST(WindowsFacts, BuildPackageAndProgramAsWindowsReportsThem) {
  // ntdll's own answer, a source independent of the registry value read.
  using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
  // RtlGetVersion is looked up at run time from ntdll; it returns 0 on success and fills
  // dwBuildNumber, which both read_windows_build and gather_facts must match.
  const auto get = reinterpret_cast<GetVersion>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
  ASSERT_NE(get, nullptr);
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  ASSERT_EQ(get(&version), 0);
  EXPECT_EQ(lumeira::platform::windows::read_windows_build(), version.dwBuildNumber);

  EXPECT_FALSE(lumeira::platform::windows::has_package_identity());
  const auto exe = lumeira::system::executable_path();
  ASSERT_TRUE(exe);
  EXPECT_EQ(exe->filename(), L"windows_tests.exe");

  // Only the exact lowercase codes pass through as the override; "AR" in capitals and an empty
  // value both give an empty override.
  for (const auto& [value, expected] : {std::pair{L"ar", "ar"}, {L"en", "en"}, {L"AR", ""}, {L"", ""}}) {
    _wputenv_s(L"LUMEIRA_LANG", value);
    const auto facts = lumeira::system::gather_facts();
    EXPECT_EQ(facts.language_override, expected) << narrow(value);
    EXPECT_EQ(facts.arch, "x86_64");
    EXPECT_EQ(facts.windows_build, version.dwBuildNumber);
    EXPECT_FALSE(facts.packaged);
    EXPECT_TRUE(facts.direct);
  }
  // The variable is emptied again so later tests in the process see no override.
  _wputenv_s(L"LUMEIRA_LANG", L"");
}

TEST(WindowsLinks, AProgramStartedDetachedGetsItsArgumentsBackExactly) {
  TempFolder folder;
  const std::wstring event_name = L"lumeira-links-test-" + std::to_wstring(GetCurrentProcessId());
  // A manual-reset event, created unset; the child opens it by name and sets it only after its
  // file is written and closed.
  const HANDLE started = CreateEventW(nullptr, TRUE, FALSE, event_name.c_str());
  ASSERT_NE(started, nullptr);
  // The output path holds a space and a letter outside ASCII, so the file name must also survive
  // the trip to the child.
  const fs::path out = folder.path() / L"argv \x0639.txt";
  // Each argument tests a quoting rule the child's CommandLineToArgvW must undo: an empty
  // argument, an embedded quote, trailing backslashes, and backslashes right before a quote.
  const std::vector<std::string> tricky = {
      "plain", "two words", "", "quote\"inside", "tail\\", "tail space\\", "a\\\\\"b",
      "ms-settings:startupapps", "\xD8\xA7\xD9\x84\xD9\x82\xD8\xA7\xD9\x87\xD8\xB1\xD8\xA9"};
  std::vector<std::string> argv = {
      narrow(lumeira::testing::beside_this_program(L"system_child.exe").wstring()), "echo",
      narrow(event_name), narrow(out.wstring())};
  argv.insert(argv.end(), tricky.begin(), tricky.end());
  lumeira::system::launch_detached({argv});
  // Up to 30 seconds for the detached child to start, write and signal.
  ASSERT_EQ(WaitForSingleObject(started, 30000), WAIT_OBJECT_0);
  CloseHandle(started);
  std::string expected;
  // The child's echo mode writes each argument after its first three followed by a newline, so the
  // expected text is built the same way.
  for (const auto& a : tricky) expected += a + "\n";
  EXPECT_EQ(read_file(out), expected);
}

TEST(WindowsLinks, SettingsPagesGoThroughExplorer) {
  // The page name maps to a privacy page opened through explorer.exe; the second argument has no
  // effect here.
  const auto link = lumeira::system::settings_link("location", "ignored on Windows");
  ASSERT_TRUE(link);
  EXPECT_EQ(link->argv, (std::vector<std::string>{"explorer.exe", "ms-settings:privacy-location"}));
  // Page names are matched exactly: "Location" with a capital is not known.
  EXPECT_EQ(lumeira::system::settings_link("Location", ""), std::nullopt);
  EXPECT_EQ(lumeira::system::browser_link("https://example.org/")->argv,
            (std::vector<std::string>{"explorer.exe", "https://example.org/"}));
}

// Keys of the test's own under HKCU, removed afterwards.
class SignIn : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps the keys of concurrent runs apart; RunKeys holds the root, the Run key,
    // the approval key and the value name.
    base_ = L"Software\\LumeiraTests\\SignIn-" + std::to_wstring(GetCurrentProcessId());
    keys_ = {HKEY_CURRENT_USER, base_ + L"\\Run", base_ + L"\\StartupApproved\\Run", L"Lumeira"};
  }
  // RegDeleteTreeW removes the base key and every subkey, whichever of them the test created.
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, base_.c_str()); }

  void set(const std::wstring& key, DWORD type, const void* data, DWORD size) {
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"Lumeira", type, data, size), ERROR_SUCCESS);
  }
  // An empty list writes a zero-length binary value.
  void approve(std::initializer_list<BYTE> bytes) {
    const std::vector<BYTE> data(bytes);
    set(keys_.approval, REG_BINARY, data.data(), static_cast<DWORD>(data.size()));
  }
  std::optional<std::wstring> run_value() {
    wchar_t buffer[512];
    // The size is in bytes, not characters. RRF_RT_ANY lets a value of any type come back, so the
    // type check below catches a value that is not REG_SZ.
    DWORD size = sizeof buffer;
    DWORD type = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, keys_.run.c_str(), L"Lumeira", RRF_RT_ANY, &type, buffer, &size) !=
        ERROR_SUCCESS) {
      return std::nullopt;
    }
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    return std::wstring(buffer);
  }

  std::wstring base_;
  lumeira::platform::windows::RunKeys keys_;
  const fs::path program_ = L"C:\\Program Files\\Lumeira \x0639\\lumeira.exe";
};

TEST_F(SignIn, OnWritesTheQuotedProgramAndOffDeletesIt) {
  using lumeira::platform::windows::direct_startup_state;
  using lumeira::platform::windows::set_direct_startup;
  EXPECT_EQ(direct_startup_state(keys_), StartupState::off);
  // Without a program path nothing can be written, and the result is nullopt rather than a state.
  EXPECT_EQ(set_direct_startup(keys_, true, std::nullopt, {}), std::nullopt);
  EXPECT_EQ(run_value(), std::nullopt);  // nothing written without a program

  EXPECT_EQ(set_direct_startup(keys_, true, program_, {}), StartupState::on);
  EXPECT_EQ(run_value(), L"\"" + program_.wstring() + L"\"");
  EXPECT_EQ(set_direct_startup(keys_, false, program_, {}), StartupState::off);
  EXPECT_EQ(run_value(), std::nullopt);
  // Turning off what is already off reports nothing and stays off.
  std::vector<std::string> said;
  // The callback would receive any text the call reports; here it must receive none.
  EXPECT_EQ(set_direct_startup(keys_, false, program_, [&](std::string_view t) { said.emplace_back(t); }),
            StartupState::off);
  EXPECT_TRUE(said.empty());
}

TEST_F(SignIn, TheUsersSwitchInWindowsSettingsWins) {
  using lumeira::platform::windows::direct_startup_state;
  using lumeira::platform::windows::set_direct_startup;
  // Windows writes 12 bytes: a first byte of 2 for enabled, 3 for disabled, then a time.
  approve({0x03, 0, 0, 0, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x01});
  EXPECT_EQ(direct_startup_state(keys_), StartupState::off);  // no Run value
  // A blocking approval record makes a request to turn on come back as blocked_by_user, not on.
  EXPECT_EQ(set_direct_startup(keys_, true, program_, {}), StartupState::blocked_by_user);
  EXPECT_EQ(set_direct_startup(keys_, false, program_, {}), StartupState::off);
  // The approval is Windows' own: left as it was.
  DWORD size = 0;
  EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, keys_.approval.c_str(), L"Lumeira", RRF_RT_REG_BINARY, nullptr,
                         nullptr, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(size, 12u);

  // With a Run value written, only the 12-byte record starting with 3 reads as off; each malformed
  // or enabled record below leaves it on.
  set_direct_startup(keys_, true, program_, {});
  approve({0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(direct_startup_state(keys_), StartupState::on);
  approve({});
  EXPECT_EQ(direct_startup_state(keys_), StartupState::on);  // empty: on
  approve({0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(direct_startup_state(keys_), StartupState::on);  // 13 bytes cannot be read: on
  const DWORD number = 3;
  set(keys_.approval, REG_DWORD, &number, sizeof number);
  EXPECT_EQ(direct_startup_state(keys_), StartupState::on);  // not binary: on
}

TEST_F(SignIn, ARunValueThatIsNotTextIsOff) {
  const DWORD number = 1;
  set(keys_.run, REG_DWORD, &number, sizeof number);
  EXPECT_EQ(lumeira::platform::windows::direct_startup_state(keys_), StartupState::off);
  // Any text value counts as on, even one naming another program; its size includes the
  // terminator, so 23 characters give 46 bytes.
  const std::wstring elsewhere = L"\"C:\\Other\\lumeira.exe\"";
  set(keys_.run, REG_SZ, elsewhere.c_str(), static_cast<DWORD>((elsewhere.size() + 1) * sizeof(wchar_t)));
  EXPECT_EQ(lumeira::platform::windows::direct_startup_state(keys_), StartupState::on);
}

TEST(WindowsSignInKeys, AreTheUsersRunAndStartupApprovedKeys) {
  const auto keys = lumeira::platform::windows::run_keys();
  EXPECT_EQ(keys.root, HKEY_CURRENT_USER);
  EXPECT_EQ(keys.run, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run");
  EXPECT_EQ(keys.approval, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run");
  EXPECT_EQ(keys.value, L"Lumeira");
}

}  // namespace

namespace {

// What the application's startup_get and startup_set reach on Windows: the user's real Run
// value (in the test's Wine prefix), put back as it was afterwards.
TEST(WindowsSignInCommands, TheDirectCopysSwitchIsTheRunValue) {
  const auto keys = lumeira::platform::windows::run_keys();
  wchar_t before[1024];
  DWORD before_size = sizeof before;
  // Whatever the user's real Run value held is saved, with its size in bytes, so it can be written
  // back at the end.
  const bool had = RegGetValueW(keys.root, keys.run.c_str(), keys.value.c_str(), RRF_RT_REG_SZ,
                                nullptr, before, &before_size) == ERROR_SUCCESS;
  // Only the program path is set in these folders.
  const lumeira::system::AutostartFolders folders{std::nullopt, {}, fs::path(L"C:\\Lumeira\\lumeira.exe")};

  // The second argument selects the packaged copy; false here means the Run value is what gets
  // written and read.
  EXPECT_EQ(lumeira::system::set_autostart(folders, false, true, {}), StartupState::on);
  wchar_t value[1024];
  DWORD size = sizeof value;
  ASSERT_EQ(RegGetValueW(keys.root, keys.run.c_str(), keys.value.c_str(), RRF_RT_REG_SZ, nullptr, value,
                         &size),
            ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(value), L"\"C:\\Lumeira\\lumeira.exe\"");
  EXPECT_EQ(lumeira::system::autostart_state(folders, false), StartupState::on);
  EXPECT_EQ(lumeira::system::set_autostart(folders, false, false, {}), StartupState::off);
  EXPECT_EQ(lumeira::system::autostart_state(folders, false), StartupState::off);
  // A packaged copy's startup task is out of this build's reach: unknown, and nothing written.
  EXPECT_EQ(lumeira::system::autostart_state(folders, true), std::nullopt);
  EXPECT_EQ(lumeira::system::set_autostart(folders, true, true, {}), std::nullopt);
  // The packaged calls above left the Run value untouched, so it is still off.
  EXPECT_EQ(lumeira::system::autostart_state(folders, false), StartupState::off);

  // With no earlier value, the off call above has already left no Run value; otherwise the saved
  // text is written back with its saved size.
  if (had) {
    RegSetKeyValueW(keys.root, keys.run.c_str(), keys.value.c_str(), REG_SZ, before, before_size);
  }
}

}  // namespace
