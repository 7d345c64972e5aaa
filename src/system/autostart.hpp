#pragma once
// Start at log-in on a freedesktop desktop: autostart entries, as the XDG Autostart rules
// read them; and, further down, the rules of start at sign-in on Windows.
//
// A directly run copy keeps an entry of its own in the user's autostart folder. An
// installed package ships its entry in a system folder (/etc/xdg/autostart), which the user
// cannot change; a per-user file of the same name takes its place, so turning it off is an
// override that hides it, and turning it on removes that override again.
//
// Nothing here is cached: every call reads the folders afresh, so changes made by the
// desktop's own start-up settings (which hide the entry or set GNOME's switch in it) show.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumeira::system {

/// The entry's file name in every autostart folder: the application's identifier.
inline constexpr std::string_view AUTOSTART_FILE_NAME = "com.lumeira.app.desktop";
/// Autostart entries are small; anything larger is not one of ours to read.
inline constexpr std::size_t MAX_ENTRY_BYTES = 64 * 1024;

/// The folders the rules look in, and the program an entry of ours starts.
struct AutostartFolders {
  /// $XDG_CONFIG_HOME, else ~/.config; none without a usable home.
  std::optional<std::filesystem::path> user_config;
  /// $XDG_CONFIG_DIRS in its order of preference, else /etc/xdg.
  std::vector<std::filesystem::path> system_config;
  /// The running program; none when it cannot be found.
  std::optional<std::filesystem::path> executable;
};

/// The folders for given values of the environment (any may be null). Relative paths are
/// ignored, as the XDG base-directory rules ask.
AutostartFolders autostart_folders_for(const char* xdg_config_home, const char* home,
                                       const char* xdg_config_dirs,
                                       std::optional<std::filesystem::path> executable);
/// The folders of this process.
AutostartFolders autostart_folders();

enum class StartupState {
  on,
  off,
  /// Registered, but turned off in the desktop's own start-up settings.
  blocked_by_user,
  /// Turned off by a policy: only a Windows package's startup task has one; no freedesktop
  /// desktop does, so the autostart rules never answer it.
  blocked_by_policy,
};
/// "on", "off", "blockedByUser", "blockedByPolicy".
std::string_view state_name(StartupState state);

/// The keys of a desktop entry's [Desktop Entry] group, values as written (escapes kept).
/// Comments, blank lines, CRLF line ends, other groups and lines that are not key=value are
/// passed over; a key given twice keeps its last value.
using DesktopEntry = std::map<std::string, std::string, std::less<>>;
DesktopEntry read_desktop_entry(std::string_view text);
/// Hidden=true, or GNOME's X-GNOME-Autostart-enabled=false: the session starts nothing.
bool turned_off(const DesktopEntry& entry);

/// One argument of an Exec line: quoted when it holds a reserved character, with the
/// characters that are special inside quotes escaped.
std::string quote_exec_argument(std::string_view argument);
/// An Exec value that starts `program` without arguments, as written in the file: the
/// argument quoted, then `%` and the string value's escapes (backslash, newline, tab,
/// carriage return) applied.
std::string exec_value(const std::filesystem::path& program);
/// The whole entry a direct copy writes for `program`.
std::string our_entry_text(const std::filesystem::path& program);
/// The whole per-user override that hides a packaged copy's system entry.
std::string hiding_override_text();

// Start at sign-in on Windows. The packaged copy has the package's startup task; the direct
// copy a string value in the user's Run key, beside which Windows' own startup settings keep
// an approval value. These are the rules; the registry is read in platform/windows.

/// Both keys are under HKEY_CURRENT_USER; the value has the same name in both.
inline constexpr std::string_view RUN_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::string_view APPROVAL_KEY =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
inline constexpr std::string_view RUN_VALUE_NAME = "Lumeira";
/// The approval is read into a buffer of this many bytes; a longer value is not read.
inline constexpr std::size_t APPROVAL_BYTES = 12;
/// The package's startup task, declared in its manifest.
inline constexpr std::string_view STARTUP_TASK_ID = "LumeiraAtSignIn";

/// The Run value that starts `executable` (its full path): the path in double quotes.
std::string run_value_text(const std::filesystem::path& executable);

/// What the approval value says, as read: none when it could not be read.
/// `run_value` tells whether our Run value exists as a string. Without it the state is off;
/// with it, an approval that is missing, unreadable or empty leaves it on, and one whose
/// first byte has its lowest bit set means the user turned it off in Windows' startup
/// settings.
StartupState run_value_state(bool run_value, const std::optional<std::string>& approval);

/// The package's startup task state (Windows.ApplicationModel.StartupTaskState: 0 disabled,
/// 1 disabled by the user, 2 enabled, 3 disabled by policy, 4 enabled by policy) as ours;
/// any other value is off.
StartupState startup_task_state(int task_state);

/// The state as the rules read it now; none when it cannot be known (a packaged copy whose
/// system entry is missing, or no user folder).
std::optional<StartupState> autostart_state(const AutostartFolders& folders, bool packaged);

using AutostartLog = std::function<void(std::string_view)>;
/// Turns start at log-in on or off and answers the state read afterwards; none when the
/// program (direct copy) or the system entry (packaged copy) cannot be found, and then
/// nothing is written. An entry turned off by the user stays as it is either way, and an
/// entry that already starts us is never rewritten. Files are replaced whole through a
/// temporary file and a rename. A failure to write or remove is not answered (the state
/// read back shows it) but told to `log`.
std::optional<StartupState> set_autostart(const AutostartFolders& folders, bool packaged, bool on,
                                          const AutostartLog& log);

}  // namespace lumeira::system
