#include "system/facts.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "system/data_folder.hpp"
#include "system/links.hpp"

namespace {

using lumeira::system::AppFacts;
using lumeira::system::Launch;

TEST(Facts, LanguageOverrideIsExactlyArOrEn) {
  using lumeira::system::language_override_from;
  EXPECT_EQ(language_override_from("ar"), "ar");
  EXPECT_EQ(language_override_from("en"), "en");
  for (const char* other : {"AR", "Ar", "fr", "", "ar ", "ar_EG", "english"})
    EXPECT_EQ(language_override_from(other), "") << other;
  EXPECT_EQ(language_override_from(nullptr), "");
}

TEST(Facts, LocaleLanguageFollowsPosixPrecedence) {
  using lumeira::system::locale_language;
  struct Case {
    const char *lc_all, *lc_messages, *lang, *expected;
  };
  const Case cases[] = {
      {nullptr, nullptr, "ar_EG.UTF-8", "ar"},
      {nullptr, nullptr, "ar", "ar"},
      {nullptr, nullptr, "ar_SA@latin", "ar"},
      {nullptr, nullptr, "fr_FR.UTF-8", "en"},
      {nullptr, nullptr, "arn_CL.UTF-8", "en"},  // Mapudungun, not Arabic
      {nullptr, nullptr, "C.UTF-8", "en"},
      {nullptr, "ar_MA.UTF-8", "en_US.UTF-8", "ar"},
      {"en_GB.UTF-8", "ar_MA.UTF-8", "ar_EG.UTF-8", "en"},
      {"", "", "ar_JO.UTF-8", "ar"},  // empty values do not count
      {nullptr, nullptr, nullptr, "en"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(locale_language(c.lc_all, c.lc_messages, c.lang), c.expected)
        << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_messages ? c.lc_messages : "-") << " "
        << (c.lang ? c.lang : "-");
  }
}

TEST(Facts, AppConfigAnswersKeysInOrder) {
  AppFacts facts;
  facts.version = "0.1.0";
  facts.arch = "x86_64";
  EXPECT_EQ(
      lumeira::system::app_config(facts, "system", "ar").dump(),
      R"({"language":"ar","version":"0.1.0","windowsBuild":null,"arch":"x86_64","packaged":false,"direct":true,"osVersion":null})");
  facts.os_version = "Debian GNU/Linux 12 (bookworm)";
  EXPECT_EQ(lumeira::system::app_config(facts, "en", "en")["osVersion"],
            "Debian GNU/Linux 12 (bookworm)");
  struct Case {
    const char* override_;
    const char* saved;
    const char* system;
    const char* expected;
  };
  const Case cases[] = {
      {"", "system", "ar", "ar"}, {"", "system", "en", "en"}, {"", "en", "ar", "en"},
      {"", "ar", "en", "ar"},     {"ar", "en", "en", "ar"},   {"en", "system", "ar", "en"},
  };
  for (const auto& c : cases) {
    facts.language_override = c.override_;
    EXPECT_EQ(lumeira::system::config_language(facts, c.saved, c.system), c.expected)
        << c.override_ << "/" << c.saved << "/" << c.system;
  }
}

TEST(Facts, OsVersionIsThePrettyNameAsAShellReadsIt) {
  using lumeira::system::os_pretty_name;
  const char* debian =
      "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"
      "VERSION_ID=\"12\"\nID=debian\n";
  EXPECT_EQ(os_pretty_name(debian), "Debian GNU/Linux 12 (bookworm)");
  struct Case {
    const char* text;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"NAME=Fedora\nPRETTY_NAME='Fedora Linux 40 (Workstation Edition)'\n",
       "Fedora Linux 40 (Workstation Edition)"},
      {"PRETTY_NAME=Arch\r\n", "Arch"},                                  // a bare word, a CRLF line
      {"PRETTY_NAME=\"Say \\\"hi\\\" \\$5 \\n\"", "Say \"hi\" $5 \\n"},  // escapes in quotes
      {"PRETTY_NAME='a \\ b'", "a \\ b"},                                // none in single quotes
      {"PRETTY_NAME=Tiny # a comment", "Tiny"},
      {"PRETTY_NAME=\"Old\"\nPRETTY_NAME=\"New\"", "New"},  // the last one counts
      {"# PRETTY_NAME=\"Commented\"\nNAME=x", std::nullopt},
      {"NAME=\"Debian GNU/Linux\"\nVERSION=12", std::nullopt},
      {"PRETTY_NAME=\"\"", std::nullopt},
      {"PRETTY_NAME_EXTRA=x", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(os_pretty_name(c.text), c.expected) << c.text;
}

TEST(Facts, PackagedMeansInstalledBySystemPackageOrSandbox) {
  using lumeira::system::is_packaged;
  EXPECT_TRUE(is_packaged({"/usr/bin/lumeira", false, false}));
  EXPECT_TRUE(is_packaged({"/usr/lib/lumeira/lumeira", false, false}));
  EXPECT_FALSE(is_packaged({"/usr/local/bin/lumeira", false, false}));
  EXPECT_FALSE(is_packaged({"/home/u/lumeira/build/lumeira", false, false}));
  EXPECT_FALSE(is_packaged({"", false, false}));
  EXPECT_TRUE(is_packaged({"/app/bin/lumeira", true, false}));
  EXPECT_TRUE(is_packaged({"/snap/lumeira/1/bin/lumeira", false, true}));
  // This test program runs from the build tree: a direct copy.
  const auto facts = lumeira::system::gather_facts();
  EXPECT_FALSE(facts.packaged);
  EXPECT_TRUE(facts.direct);
  EXPECT_EQ(facts.version, lumeira::APP_VERSION);
  EXPECT_FALSE(facts.windows_build);
  EXPECT_EQ(facts.arch, lumeira::system::build_arch());
  EXPECT_EQ(facts.os_version, lumeira::system::read_os_version());
}

TEST(Facts, ResourcesAreInShareWhereInstalledElseBesideTheProgram) {
  namespace fs = std::filesystem;
  struct Case {
    const char* executable;
    std::vector<const char*> folders;  // what exists
    const char* expected;
  };
  const Case cases[] = {
      {"/usr/bin/lumeira", {"/usr/share/lumeira"}, "/usr/share/lumeira"},
      {"/usr/local/bin/lumeira", {"/usr/local/share/lumeira"}, "/usr/local/share/lumeira"},
      // The build tree, whatever lies around it.
      {"/home/u/lumeira/build/lumeira", {"/home/u/lumeira/share/lumeira"}, "/home/u/lumeira/build"},
      // A bin folder without the installed resources: an unpacked copy keeps its own.
      {"/opt/sky/bin/lumeira", {}, "/opt/sky/bin"},
  };
  for (const auto& c : cases) {
    const auto is_folder = [&](const fs::path& p) {
      for (const char* f : c.folders) {
        if (p == fs::path(f)) return true;
      }
      return false;
    };
    EXPECT_EQ(lumeira::system::resource_folder_for(c.executable, is_folder), fs::path(c.expected))
        << c.executable;
  }
}

TEST(DataFolder, FollowsTheXdgBaseDirectories) {
  using lumeira::system::data_folder_for;
  EXPECT_EQ(data_folder_for("/x/data", "/home/u"),
            std::filesystem::path("/x/data/com.lumeira.app"));
  EXPECT_EQ(data_folder_for(nullptr, "/home/u"),
            std::filesystem::path("/home/u/.local/share/com.lumeira.app"));
  EXPECT_EQ(data_folder_for("relative/data", "/home/u"),
            std::filesystem::path("/home/u/.local/share/com.lumeira.app"));
  EXPECT_EQ(data_folder_for("", "/home/u"),
            std::filesystem::path("/home/u/.local/share/com.lumeira.app"));
  EXPECT_FALSE(data_folder_for(nullptr, nullptr));
  EXPECT_FALSE(data_folder_for("", ""));
  EXPECT_FALSE(data_folder_for(nullptr, "relative-home"));
}

TEST(Links, SettingsPagesByDesktopAndNothingForOtherPages) {
  using lumeira::system::settings_link;
  struct Case {
    const char* page;
    const char* desktop;
    std::optional<Launch> expected;
  };
  const std::vector<Case> cases = {
      {"update", "", Launch{{"xdg-open", "https://lumeira.app/linux/"}}},
      {"update", "KDE", Launch{{"xdg-open", "https://lumeira.app/linux/"}}},
      {"notifications", "ubuntu:GNOME", Launch{{"gnome-control-center", "notifications"}}},
      {"location", "GNOME", Launch{{"gnome-control-center", "location"}}},
      {"startup", "GNOME", Launch{{"gnome-session-properties"}}},
      {"startup", "KDE", Launch{{"systemsettings", "kcm_autostart"}}},
      {"notifications", "KDE", Launch{{"systemsettings", "kcm_notifications"}}},
      {"location", "KDE", std::nullopt},  // no such panel
      {"startup", "XFCE", Launch{{"xfce4-session-settings"}}},
      {"notifications", "X-Cinnamon", Launch{{"cinnamon-settings", "notifications"}}},
      {"startup", "MATE", Launch{{"mate-session-properties"}}},
      {"startup", "", std::nullopt},  // unknown desktop
      {"startup", "GNOMEX", std::nullopt},
      {"Update", "GNOME", std::nullopt},  // compared exactly
      {"Startup", "GNOME", std::nullopt},
      {"ms-settings:startupapps", "GNOME", std::nullopt},
      {"", "GNOME", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(settings_link(c.page, c.desktop), c.expected) << c.page << " " << c.desktop;
}

TEST(Links, OnlyWebAddressesGoToTheBrowser) {
  using lumeira::system::browser_link;
  EXPECT_TRUE(browser_link("https://example.org/a?b"));
  EXPECT_TRUE(browser_link("http://example.org/"));
  for (const char* other :
       {"file:///etc/passwd", "--help", "javascript:alert(1)", "lumeira://app/x", "smb://h/s"})
    EXPECT_FALSE(browser_link(other)) << other;
  // The address is one argument, whatever it holds: no shell ever sees it.
  EXPECT_EQ(browser_link("https://a.org/$(reboot);x")->argv,
            (std::vector<std::string>{"xdg-open", "https://a.org/$(reboot);x"}));
}

TEST(Facts, WindowsBuildIsTheRegistrysNumberTrimmed) {
  using lumeira::system::windows_build_from_text;
  struct Case {
    std::string text;
    std::optional<std::uint32_t> build;
  };
  const std::vector<Case> cases = {
      {"22631", 22631u},
      {"22631 ", 22631u},  // a trailing space is read normally
      {" \t19045\r\n", 19045u},
      {std::string("19045\0\0", 7), 19045u},  // the value's own NULs
      {"+26100", 26100u},
      {"\u00a022000\u3000", 22000u},  // Unicode white space too
      {"0", 0u},
      {"4294967295", 4294967295u},
      {"4294967296", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {std::string("\0", 1), std::nullopt},
      {"+", std::nullopt},
      {"++1", std::nullopt},
      {"-1", std::nullopt},
      {"22h2", std::nullopt},  // letters
      {"22 631", std::nullopt},
      {std::string("19045\0 ", 7), std::nullopt},  // a NUL inside, not at the end
      {"\xD9\xA1\xD9\xA9", std::nullopt},          // Arabic-Indic digits
  };
  for (const auto& c : cases) {
    EXPECT_EQ(windows_build_from_text(c.text), c.build) << '"' << c.text << '"';
  }
}

TEST(Facts, WindowsLanguagesByTheirPrimaryLanguage) {
  using lumeira::system::language_from_langid;
  for (const unsigned arabic : {0x0401u, 0x0C01u, 0x3801u, 0x0001u}) {
    EXPECT_EQ(language_from_langid(arabic), "ar") << std::hex << arabic;
  }
  for (const unsigned other : {0x0409u, 0x040Cu, 0x0429u, 0x0000u, 0x0400u}) {
    EXPECT_EQ(language_from_langid(other), "en") << std::hex << other;
  }
}

TEST(Links, WindowsSettingsPagesAndTheDownloadPage) {
  using lumeira::system::windows_settings_address;
  const std::vector<std::pair<const char*, std::optional<std::string>>> cases = {
      {"update", "https://lumeira.app/windows/"},
      {"startup", "ms-settings:startupapps"},
      {"location", "ms-settings:privacy-location"},
      {"notifications", "ms-settings:notifications"},
      {"Startup", std::nullopt},  // compared exactly
      {"Update", std::nullopt},
      {"ms-settings:startupapps", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [page, address] : cases) EXPECT_EQ(windows_settings_address(page), address) << page;
  EXPECT_EQ(lumeira::system::windows_settings_link("notifications"),
            (Launch{{"explorer.exe", "ms-settings:notifications"}}));
  EXPECT_EQ(lumeira::system::windows_settings_link("nothing"), std::nullopt);
}

TEST(Links, WindowsCommandLinesQuoteOnlyWhatNeedsIt) {
  using lumeira::system::windows_command_line;
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"explorer.exe", "ms-settings:startupapps"}, "explorer.exe ms-settings:startupapps"},
      {{"C:\\Program Files\\x.exe"}, "\"C:\\Program Files\\x.exe\""},
      {{"a", ""}, "a \"\""},
      {{"a\\b\\"}, "a\\b\\"},               // backslashes stand as they are
      {{"a b\\"}, "\"a b\\\\\""},           // doubled before the closing quote
      {{"say \"hi\""}, "\"say \\\"hi\\\"\""},
      {{"x\\\"y"}, "\"x\\\\\\\"y\""},       // x\"y: the backslash doubled, the quote escaped
      {{"tab\there"}, "\"tab\there\""},
      {{"https://a.org/?q=1&b=2"}, "https://a.org/?q=1&b=2"},
  };
  for (const auto& [argv, line] : cases) EXPECT_EQ(windows_command_line(argv), line) << line;
}

}  // namespace
