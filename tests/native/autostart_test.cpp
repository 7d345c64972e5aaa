// Start at log-in by the XDG autostart rules, in temporary folders standing for the user's
// configuration folder and the system's.

#include "system/autostart.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "test_folder.hpp"

namespace lumeira::system {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempFolder;
using testing::write_file;

TEST(Autostart, ReadsOnlyTheDesktopEntryGroup) {
  // Only keys under the [Desktop Entry] group are kept. Comments, blank lines, other groups and
  // lines without '=' are skipped, both CRLF and LF endings are read, and a repeated key keeps its
  // last value, so Name ends as Again.
  const auto entry = read_desktop_entry(
      "# written by hand\r\n"
      "\r\n"
      "[Desktop Action Quiet]\r\n"
      "Hidden=true\r\n"
      "[Desktop Entry]\r\n"
      "Name = Lumeira  \r\n"
      "Exec=\"/opt/a b/lumeira\" --x=1\r\n"
      "not a key line\r\n"
      "Name=Again\n"
      "[Other]\n"
      "X-GNOME-Autostart-enabled=false\n");
  // Exec keeps its quotes exactly as written; reading the entry does not unquote the value.
  const DesktopEntry expected{{"Name", "Again"}, {"Exec", "\"/opt/a b/lumeira\" --x=1"}};
  EXPECT_EQ(entry, expected);
  // The Hidden line sits under another group and the GNOME switch under [Other], so neither counts
  // and the entry stays on.
  EXPECT_FALSE(turned_off(entry));
  // Both an empty text and a group header with no keys give an empty entry.
  EXPECT_TRUE(read_desktop_entry("").empty());
  EXPECT_TRUE(read_desktop_entry("[Desktop Entry]").empty());
}

TEST(Autostart, TurnedOffByHiddenOrGnomesSwitch) {
  struct Case {
    const char* text;
    bool off;
  };
  // Only the exact words true/false and 1/0 are read as booleans; Hidden=True with a capital
  // letter switches nothing.
  const std::vector<Case> cases = {
      {"[Desktop Entry]\nHidden=true\n", true},
      {"[Desktop Entry]\nHidden=1\n", true},
      {"[Desktop Entry]\nHidden=false\n", false},
      {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", true},
      {"[Desktop Entry]\nX-GNOME-Autostart-enabled=0\r\n", true},
      {"[Desktop Entry]\nX-GNOME-Autostart-enabled=true\n", false},
      // Values that are not booleans switch nothing, as GLib reads them.
      {"[Desktop Entry]\nHidden=yes\nX-GNOME-Autostart-enabled=no\n", false},
      {"[Desktop Entry]\nHidden=True\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(turned_off(read_desktop_entry(c.text)), c.off) << c.text;
}

TEST(Autostart, ExecQuotesAndEscapesThePath) {
  struct Case {
    const char* path;
    const char* exec;  // as written in the file
  };
  // A plain path is written bare. Spaces, quotes, dollar signs, backticks, backslashes and control
  // characters put the path in double quotes. A percent sign is doubled in every case, and a
  // non-ASCII letter needs no quoting. For example, one backslash becomes two by the quoting rule
  // and then four by the file's string escaping; a tab becomes the two characters \t.
  const std::vector<Case> cases = {
      {"/usr/bin/lumeira", "/usr/bin/lumeira"},
      {"/home/sam/my apps/lumeira", R"("/home/sam/my apps/lumeira")"},
      // `$` is escaped inside the quotes, and that backslash doubled by the string rules.
      {"/opt/$HOME/lumeira", R"("/opt/\\$HOME/lumeira")"},
      {"/opt/100%/lumeira", "/opt/100%%/lumeira"},
      {"/opt/50% off/lumeira", R"("/opt/50%% off/lumeira")"},
      {R"(/opt/a\b/lumeira)", R"("/opt/a\\\\b/lumeira")"},
      {R"(/opt/say "hi"/lumeira)", R"("/opt/say \\"hi\\"/lumeira")"},
      {"/opt/it's/lumeira", R"("/opt/it's/lumeira")"},
      {"/opt/`x`/lumeira", R"("/opt/\\`x\\`/lumeira")"},
      {"/opt/a\tb/lumeira", R"("/opt/a\tb/lumeira")"},
      {"/opt/a\nb/lumeira", R"("/opt/a\nb/lumeira")"},
      {"/opt/é/lumeira", "/opt/é/lumeira"},
  };
  // The streamed path names the failing case.
  for (const auto& c : cases) EXPECT_EQ(exec_value(c.path), c.exec) << c.path;
}

// A user's configuration folder and two system folders, the second holding the package's
// entry when a case asks for one.
struct Folders {
  // Every Folders owns a fresh temporary tree, so each case starts from empty folders.
  TempFolder temp;
  // The program path contains a space, so any entry written for it must quote its Exec value.
  AutostartFolders folders{temp.path() / "config",
                           {temp.path() / "xdg1", temp.path() / "xdg2"},
                           fs::path("/opt/Lumeira Sky/lumeira")};

  fs::path user_file() const { return temp.path() / "config" / "autostart" / AUTOSTART_FILE_NAME; }
  // The package's entry goes in xdg2, the second system folder. FoldersFromTheEnvironment puts a
  // different entry in xdg1 to show which of the two wins.
  fs::path system_file() const { return temp.path() / "xdg2" / "autostart" / AUTOSTART_FILE_NAME; }
  static void put(const fs::path& file, const std::string& text) {
    // Makes the missing parent folders first, so a case can put a file anywhere in the tree.
    fs::create_directories(file.parent_path());
    write_file(file, text);
  }
};

constexpr auto ON = StartupState::on;
constexpr auto OFF = StartupState::off;
constexpr auto BLOCKED = StartupState::blocked_by_user;

// An entry written by hand: a comment, CRLF line ends, no Exec.
const std::string HAND_WRITTEN =
    "# keeps Lumeira at log-in\r\n[Desktop Entry]\r\nType=Application\r\nName=Lumeira\r\n";

TEST(Autostart, StatesAndSwitching) {
  // This is exactly the text set_autostart writes for the program path in Folders, so a user file
  // equal to it reads as our own entry.
  const std::string ours = our_entry_text("/opt/Lumeira Sky/lumeira");
  const std::string hidden = "[Desktop Entry]\nExec=/opt/lumeira\nHidden=true\n";
  const std::string gnome_off =
      "[Desktop Entry]\nExec=/opt/lumeira\nX-GNOME-Autostart-enabled=false\n";
  // before and after are empty where no state can be known. user_file_after empty means the user
  // file must not exist afterwards.
  struct Case {
    const char* name;
    bool packaged;
    std::optional<std::string> system_entry;
    std::optional<std::string> user_file;  // before
    std::optional<StartupState> before;
    bool on;
    std::optional<StartupState> after;
    std::optional<std::string> user_file_after;  // none: no file
  };
  // Direct installs only manage the user's file: turning on writes ours, turning off deletes it,
  // and a file that hides it or sets GNOME's switch off reads as blocked and is left untouched
  // either way. Packaged installs rely on the system entry: turning off writes the hiding
  // override, turning on deletes a user file that turns it off, and a hand-written override is
  // kept when turning on. Without a system entry, the packaged state is unknown and nothing is
  // written.
  const std::vector<Case> cases = {
      {"direct, nothing, turned on", false, {}, {}, OFF, true, ON, ours},
      {"direct, nothing, turned off", false, {}, {}, OFF, false, OFF, {}},
      {"direct, ours, turned off", false, {}, ours, ON, false, OFF, {}},
      {"direct, ours, turned on again", false, {}, ours, ON, true, ON, ours},
      {"direct, hidden by the user, turned on", false, {}, hidden, BLOCKED, true, BLOCKED, hidden},
      {"direct, hidden by the user, turned off",
       false,
       {},
       hidden,
       BLOCKED,
       false,
       BLOCKED,
       hidden},
      {"direct, GNOME's switch off, turned on",
       false,
       {},
       gnome_off,
       BLOCKED,
       true,
       BLOCKED,
       gnome_off},
      {"direct, hand-written, turned on", false, {}, HAND_WRITTEN, ON, true, ON, HAND_WRITTEN},
      {"direct, hand-written, turned off", false, {}, HAND_WRITTEN, ON, false, OFF, {}},
      {"direct, a system entry counts for nothing", false, ours, {}, OFF, false, OFF, {}},
      {"packaged, no system entry, on", true, {}, {}, std::nullopt, true, std::nullopt, {}},
      {"packaged, no system entry, off", true, {}, {}, std::nullopt, false, std::nullopt, {}},
      {"packaged, turned off", true, ours, {}, ON, false, OFF, hiding_override_text()},
      {"packaged, turned on", true, ours, {}, ON, true, ON, {}},
      {"packaged, hidden, turned on", true, ours, hidden, OFF, true, ON, {}},
      {"packaged, GNOME's switch off, turned on", true, ours, gnome_off, OFF, true, ON, {}},
      {"packaged, hidden, turned off", true, ours, hidden, OFF, false, OFF, hidden},
      {"packaged, hand-written override, turned on", true, ours, HAND_WRITTEN, ON, true, ON,
       HAND_WRITTEN},
      {"packaged, hand-written override, turned off", true, ours, HAND_WRITTEN, ON, false, OFF,
       hiding_override_text()},
  };
  for (const auto& c : cases) {
    // Tags every failure below with the case name, since one test runs all the cases.
    SCOPED_TRACE(c.name);
    Folders f;
    if (c.system_entry) Folders::put(f.system_file(), *c.system_entry);
    if (c.user_file) Folders::put(f.user_file(), *c.user_file);
    // The state is read before switching, so a wrong starting state is caught apart from a wrong
    // result.
    EXPECT_EQ(autostart_state(f.folders, c.packaged), c.before);
    std::vector<std::string> said;
    EXPECT_EQ(set_autostart(f.folders, c.packaged, c.on,
                            [&](std::string_view text) { said.emplace_back(text); }),
              c.after);
    // Reading the state back from disk must agree with what set_autostart answered.
    EXPECT_EQ(autostart_state(f.folders, c.packaged), c.after);
    if (c.user_file_after) {
      EXPECT_EQ(read_file(f.user_file()), *c.user_file_after);
    } else {
      EXPECT_FALSE(fs::exists(f.user_file()));
    }
    // Nothing but the entry is left in the folder (no temporary file).
    const auto autostart = f.user_file().parent_path();
    // Removing the entry can leave an empty autostart folder. That folder must then hold nothing,
    // and otherwise only the one entry.
    if (fs::exists(autostart)) {
      EXPECT_EQ(std::distance(fs::directory_iterator(autostart), fs::directory_iterator()),
                c.user_file_after ? 1 : 0);
    }
    // gtest builds the streamed message only when the check fails, so front() is reached only when
    // said holds something.
    EXPECT_TRUE(said.empty()) << said.front();
  }
}

TEST(Autostart, OurEntryStartsTheProgram) {
  Folders f;
  // The logging callback is left empty here, since this case expects nothing to be said.
  ASSERT_EQ(set_autostart(f.folders, false, true, {}), ON);
  const auto entry = read_desktop_entry(read_file(f.user_file()));
  EXPECT_EQ(entry.at("Type"), "Application");
  EXPECT_EQ(entry.at("Name"), "Lumeira");
  // The Exec value is quoted because the program path in Folders contains a space.
  EXPECT_EQ(entry.at("Exec"), R"("/opt/Lumeira Sky/lumeira")");
  EXPECT_EQ(entry.at("Icon"), "com.lumeira.app");
  EXPECT_EQ(entry.at("X-GNOME-Autostart-enabled"), "true");
  EXPECT_EQ(entry.at("NoDisplay"), "false");
  EXPECT_FALSE(entry.at("Comment").empty());
}

TEST(Autostart, WithoutTheProgramNothingIsWritten) {
  Folders f;
  // Without a known executable, turning on answers no state and does not even make the autostart
  // folder.
  f.folders.executable.reset();
  EXPECT_EQ(set_autostart(f.folders, false, true, {}), std::nullopt);
  EXPECT_FALSE(fs::exists(f.user_file().parent_path()));
  // Turning off needs no program.
  Folders::put(f.user_file(), our_entry_text("/opt/lumeira"));
  // Deleting an existing entry needs no program path and answers off.
  EXPECT_EQ(set_autostart(f.folders, false, false, {}), OFF);
}

// The first system folder holding the entry is the package's; relative and empty parts of
// the environment are passed over.
TEST(Autostart, FoldersFromTheEnvironment) {
  // In the list of system folders, the relative part and the empty part between the two colons are
  // skipped. /b/ keeps its trailing slash as given.
  const auto given = autostart_folders_for("/x/config", "/home/sam", "relative:/a::/b/", "/bin/l");
  EXPECT_EQ(given.user_config, fs::path("/x/config"));
  EXPECT_EQ(given.system_config, (std::vector<fs::path>{"/a", "/b/"}));
  EXPECT_EQ(given.executable, fs::path("/bin/l"));
  // A relative user folder is ignored in favour of the home folder's .config. With no list given,
  // the system folders default to /etc/xdg.
  const auto defaults = autostart_folders_for("relative", "/home/sam", nullptr, std::nullopt);
  EXPECT_EQ(defaults.user_config, fs::path("/home/sam/.config"));
  EXPECT_EQ(defaults.system_config, std::vector<fs::path>{"/etc/xdg"});
  // With neither a user folder nor a home folder, there is no user folder at all.
  EXPECT_EQ(autostart_folders_for(nullptr, nullptr, "", std::nullopt).user_config, std::nullopt);
  // Without a user folder the state cannot be known, so none is answered.
  EXPECT_EQ(autostart_state(autostart_folders_for(nullptr, nullptr, "", std::nullopt), false),
            std::nullopt);

  Folders f;
  Folders::put(f.temp.path() / "xdg1" / "autostart" / AUTOSTART_FILE_NAME,
               "[Desktop Entry]\nHidden=true\n");
  Folders::put(f.system_file(), our_entry_text("/usr/bin/lumeira"));
  // xdg1 holds a hiding entry and xdg2 holds ours. The packaged state reads off because xdg1 comes
  // first, so its entry is the one taken as the package's.
  EXPECT_EQ(autostart_state(f.folders, true), OFF);
}

// A failure to write is not answered, but the state read back tells the truth and the log
// says why.
TEST(Autostart, AFailedWriteIsLoggedAndReadBack) {
  Folders f;
  fs::create_directories(f.temp.path());
  // A plain file named config stands where the user folder goes, so making config/autostart fails.
  write_file(f.temp.path() / "config", "a file where the folder should be");
  std::vector<std::string> said;
  // The answer is off, as read back from disk, even though the test asked to turn start-up on.
  EXPECT_EQ(set_autostart(f.folders, false, true,
                          [&](std::string_view text) { said.emplace_back(text); }),
            OFF);
  // Exactly one line is logged for the failed write.
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("cannot make the folder"), std::string::npos) << said[0];
}

TEST(Autostart, WindowsRunValueAndItsApproval) {
  // A Windows path is wrapped in double quotes, with its backslashes kept as they are.
  EXPECT_EQ(run_value_text("C:\\Program Files\\Lumeira\\lumeira.exe"),
            "\"C:\\Program Files\\Lumeira\\lumeira.exe\"");
  const std::string windows_on("\x02\0\0\0\0\0\0\0\0\0\0\0", 12);
  const std::string windows_off("\x03\0\0\0\x10\x20\x30\x40\x50\x60\x70\x01", 12);
  struct Case {
    bool run_value;
    std::optional<std::string> approval;
    StartupState state;
  };
  // With no Run value, the state is always off. With one, a missing or empty approval counts as
  // on. The cases expect blocked for first bytes 0x01, 0x03 and 0xFF, and on for 0x02 and 0x06.
  const std::vector<Case> cases = {
      {false, std::nullopt, StartupState::off},
      {false, windows_off, StartupState::off},  // no Run value: nothing starts
      {true, std::nullopt, StartupState::on},
      {true, std::string(), StartupState::on},
      {true, windows_on, StartupState::on},
      {true, windows_off, StartupState::blocked_by_user},
      {true, std::string("\x01", 1), StartupState::blocked_by_user},
      {true, std::string("\xFF", 1), StartupState::blocked_by_user},
      {true, std::string("\x06\x01", 2), StartupState::on},  // only the first byte's lowest bit
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run_value_state(c.run_value, c.approval), c.state)
        << c.run_value << " " << (c.approval ? c.approval->size() : 99);
  }
}

TEST(Autostart, WindowsStartupTaskStates) {
  // Task state 3 is kept apart as blocked by policy. The out-of-range values 5 and -1 both read as
  // off.
  const std::vector<std::pair<int, const char*>> cases = {
      {0, "off"}, {1, "blockedByUser"}, {2, "on"}, {3, "blockedByPolicy"}, {4, "on"}, {5, "off"}, {-1, "off"}};
  for (const auto& [task, name] : cases) EXPECT_EQ(state_name(startup_task_state(task)), name) << task;
}

}  // namespace
}  // namespace lumeira::system
