/*
 * Decides and changes whether the program starts at log-in. On non-Windows systems it reads and
 * writes an autostart desktop entry in the user's config folder: a direct install writes its own
 * entry pointing at the executable, while a packaged install leaves the system folders' entry
 * alone and hides or unhides it with a per-user override. Each change is followed by a fresh read
 * of the files, so the state answered is what is on disk. Shared helpers parse desktop entries,
 * quote Exec values and map the values Windows keeps into the same StartupState. Failures go to an
 * optional log and are never thrown.
 */
#include "system/autostart.hpp"

#include <atomic>
#include <cstdlib>
#include <random>
#include <system_error>

#if defined(__unix__)
#include <pwd.h>
#include <unistd.h>
#endif

#include "system/data_folder.hpp"
#include "system/facts.hpp"
#include "system/files.hpp"

namespace lumeira::system {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view ENTRY_GROUP = "[Desktop Entry]";
// The freedesktop desktop-entry rules for Exec: an argument holding one of these
// is quoted, and inside the quotes the second set is escaped with a backslash.
constexpr std::string_view RESERVED = " \t\n\"'\\><~|&;$*?#()`";
constexpr std::string_view ESCAPED_IN_QUOTES = "\"`$\\";

// A null pointer (an unset variable) counts as not absolute, so the caller falls through to its
// next choice.
bool absolute(const char* value) { return value != nullptr && value[0] == '/'; }

// Strips spaces and tabs at both ends, e.g. " a b\t" gives "a b"; an all-blank line gives an empty
// view.
std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Booleans as GLib's key files read them, since the sessions that run autostart entries
// read them with GLib.
std::optional<bool> boolean(const DesktopEntry& entry, std::string_view key) {
  // Any other value, e.g. "yes", gives none, so the key then counts as neither true nor false.
  const auto it = entry.find(key);
  if (it == entry.end()) return std::nullopt;
  if (it->second == "true" || it->second == "1") return true;
  if (it->second == "false" || it->second == "0") return false;
  return std::nullopt;
}

#if !defined(_WIN32)
// What a file with our entry's name holds.
struct Found {
  SmallFile::Kind kind = SmallFile::Kind::missing;
  DesktopEntry entry;  // when it was read
  std::string problem;
};
Found read_entry(const fs::path& file) {
  auto small = read_small_file(file, MAX_ENTRY_BYTES);
  // The entry is parsed only for readable text; for a missing or unusable file it stays empty and
  // `problem` says why.
  Found out{small.kind, {}, std::move(small.problem)};
  if (small.kind == SmallFile::Kind::text) out.entry = read_desktop_entry(small.text);
  return out;
}

fs::path user_entry(const fs::path& user_config) {
  return user_config / "autostart" / AUTOSTART_FILE_NAME;
}

// The package's entry: the first of the system folders that has one.
std::optional<fs::path> system_entry(const AutostartFolders& folders) {
  for (const auto& folder : folders.system_config) {
    const auto file = folder / "autostart" / AUTOSTART_FILE_NAME;
    std::error_code ignored;
    if (fs::exists(file, ignored)) return file;
  }
  return std::nullopt;
}

// A temporary name beside `file` that no other writer picks: autostart reads only names
// ending in .desktop, so one left behind by a crash starts nothing.
fs::path temporary_beside(const fs::path& file) {
  // The counter keeps two calls in this process apart and the per-process salt makes a clash with
  // another process unlikely; for a file x.desktop the name is .x.desktop.<salt>-<n>.new.
  static std::atomic<unsigned> counter{0};
  static const unsigned salt = std::random_device{}();
  return file.parent_path() / ("." + file.filename().string() + "." + std::to_string(salt) + "-" +
                               std::to_string(counter++) + ".new");
}

void say(const AutostartLog& log, const std::string& text) {
  if (log) log(text);
}

// Replaces `file` whole with `text`, making its folder when missing.
void write_whole(const fs::path& file, std::string_view text, const AutostartLog& log) {
  std::error_code error;
  fs::create_directories(file.parent_path(), error);
  if (error) {
    return say(log, "start at log-in: cannot make the folder " + file.parent_path().string() +
                        ": " + error.message());
  }
  // The rename runs only after a whole write, so readers see either the old entry or the new one;
  // on any failure the temporary is removed.
  const auto fresh = temporary_beside(file);
  error = write_private_file(fresh, text);
  if (!error) fs::rename(fresh, file, error);
  if (error) {
    std::error_code ignored;
    fs::remove(fresh, ignored);
    say(log, "start at log-in: cannot write " + file.string() + ": " + error.message());
  }
}

void remove_file(const fs::path& file, const AutostartLog& log) {
  std::error_code error;
  fs::remove(file, error);
  if (error) say(log, "start at log-in: cannot remove " + file.string() + ": " + error.message());
}

std::optional<StartupState> direct_state(const fs::path& user_config) {
  const auto found = read_entry(user_entry(user_config));
  // Anything but readable text (missing or unusable) counts as off, so this always has a value.
  if (found.kind != SmallFile::Kind::text) return StartupState::off;
  return turned_off(found.entry) ? StartupState::blocked_by_user : StartupState::on;
}

// A per-user file takes the system entry's place whole; without one, the system entry
// itself counts.
std::optional<StartupState> packaged_state(const AutostartFolders& folders) {
  const auto system_file = system_entry(folders);
  if (!system_file) return std::nullopt;
  // Callers have already checked `user_config`. An unusable user file gives no answer, since it
  // cannot be known whether it hides the system entry.
  auto found = read_entry(user_entry(*folders.user_config));
  if (found.kind == SmallFile::Kind::unusable) return std::nullopt;
  if (found.kind == SmallFile::Kind::missing) found = read_entry(*system_file);
  if (found.kind != SmallFile::Kind::text) return std::nullopt;
  return turned_off(found.entry) ? StartupState::off : StartupState::on;
}

// A direct copy's entry is written only where none is: one the user turned off stays off
// (the desktop's settings are theirs to switch), and one already there starts us as it is.
void set_direct(const AutostartFolders& folders, bool on, const AutostartLog& log) {
  const auto file = user_entry(*folders.user_config);
  const auto found = read_entry(file);
  // An unreadable file is never overwritten or removed, whichever way the switch goes.
  if (found.kind == SmallFile::Kind::unusable) {
    return say(log, "start at log-in: " + file.string() + " is left as it is: " + found.problem);
  }
  if (on) {
    if (found.kind == SmallFile::Kind::missing) {
      write_whole(file, our_entry_text(*folders.executable), log);
    }
  } else if (found.kind == SmallFile::Kind::text && !turned_off(found.entry)) {
    remove_file(file, log);
  }
}

void set_packaged(const AutostartFolders& folders, bool on, const AutostartLog& log) {
  const auto file = user_entry(*folders.user_config);
  const auto found = read_entry(file);
  if (found.kind == SmallFile::Kind::unusable) {
    return say(log, "start at log-in: " + file.string() + " is left as it is: " + found.problem);
  }
  // Only an override that turns the entry off counts as hiding. Turning off writes the override
  // over any other user file, replacing it whole; turning on removes only a hiding file.
  const bool hides = found.kind == SmallFile::Kind::text && turned_off(found.entry);
  if (on && hides) remove_file(file, log);
  if (!on && !hides) write_whole(file, hiding_override_text(), log);
}
#endif

}  // namespace

AutostartFolders autostart_folders_for(const char* xdg_config_home, const char* home,
                                       const char* xdg_config_dirs,
                                       std::optional<fs::path> executable) {
  AutostartFolders out;
  // XDG_CONFIG_HOME wins when absolute, else HOME/.config; with neither, `user_config` stays empty
  // and the state and setter answer none.
  if (absolute(xdg_config_home)) {
    out.user_config = fs::path(xdg_config_home);
  } else if (absolute(home)) {
    out.user_config = fs::path(home) / ".config";
  }
  std::string_view dirs = xdg_config_dirs != nullptr ? xdg_config_dirs : "";
  // Splits on colons and keeps only absolute pieces, e.g. "/a::b:/c" gives /a and /c.
  while (!dirs.empty()) {
    const auto colon = dirs.find(':');
    const auto dir = dirs.substr(0, colon);
    if (dir.starts_with('/')) out.system_config.emplace_back(dir);
    dirs = colon == std::string_view::npos ? std::string_view{} : dirs.substr(colon + 1);
  }
  // When no usable folder is listed, the freedesktop default /etc/xdg is searched.
  if (out.system_config.empty()) out.system_config.emplace_back("/etc/xdg");
  out.executable = std::move(executable);
  return out;
}

AutostartFolders autostart_folders() {
  const char* home = std::getenv("HOME");
#if defined(__unix__)
  // With HOME unset, the home folder comes from the password database instead.
  if (home == nullptr) {
    if (const passwd* account = getpwuid(getuid())) home = account->pw_dir;
  }
#endif
  return autostart_folders_for(std::getenv("XDG_CONFIG_HOME"), home, std::getenv("XDG_CONFIG_DIRS"),
                               executable_path());
}

std::string_view state_name(StartupState state) {
  switch (state) {
    case StartupState::on:
      return "on";
    case StartupState::off:
      return "off";
    case StartupState::blocked_by_user:
      return "blockedByUser";
    case StartupState::blocked_by_policy:
      return "blockedByPolicy";
  }
  // Reached only for a value outside the enumeration.
  return "off";
}

DesktopEntry read_desktop_entry(std::string_view text) {
  DesktopEntry entry;
  // Keys count only inside the [Desktop Entry] group; any other group header turns reading off
  // until that group appears again.
  bool in_entry = false;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // Files written with CRLF line ends read the same as LF ones.
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trimmed(line);
    if (line.empty() || line.starts_with('#')) continue;
    if (line.starts_with('[')) {
      in_entry = line == ENTRY_GROUP;
      continue;
    }
    const auto equals = line.find('=');
    if (!in_entry || equals == std::string_view::npos) continue;
    const auto key = trimmed(line.substr(0, equals));
    if (key.empty()) continue;
    // A key given twice keeps its last value.
    entry.insert_or_assign(std::string(key), std::string(trimmed(line.substr(equals + 1))));
  }
  return entry;
}

bool turned_off(const DesktopEntry& entry) {
  // An entry is off when Hidden is true or X-GNOME-Autostart-enabled is false; a value that is
  // neither, e.g. X-GNOME-Autostart-enabled=maybe, leaves it on.
  return boolean(entry, "Hidden") == true || boolean(entry, "X-GNOME-Autostart-enabled") == false;
}

std::string quote_exec_argument(std::string_view argument) {
  // An empty argument is still quoted, as "", so that it stays an argument instead of vanishing.
  if (!argument.empty() && argument.find_first_of(RESERVED) == std::string_view::npos) {
    return std::string(argument);
  }
  // E.g. /opt/my app/$x becomes "/opt/my app/\$x": quoted for the space, with the dollar sign
  // escaped.
  std::string out = "\"";
  for (const char c : argument) {
    if (ESCAPED_IN_QUOTES.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string exec_value(const fs::path& program) {
  // The string value's escapes are undone before the Exec rules read the argument, so they
  // go on last; `%` starts a field code wherever it stands.
  std::string out;
  // The quoted argument is then escaped as a string value: "/opt/my app/\$x" becomes "/opt/my
  // app/\\$x", and a % becomes %%.
  for (const char c : quote_exec_argument(program.string())) {
    switch (c) {
      case '%':
        out += "%%";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string our_entry_text(const fs::path& program) {
  // The entry is written enabled and visible, with Exec built by exec_value so paths with spaces
  // or reserved characters survive.
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Lumeira\n"
         "Comment=The live sky on the desktop, with the day's prayer times\n"
         "Exec=" +
         exec_value(program) +
         "\n"
         "Icon=" +
         std::string(APP_ID) +
         "\n"
         "X-GNOME-Autostart-enabled=true\n"
         "NoDisplay=false\n";
}

std::string hiding_override_text() { return "[Desktop Entry]\nHidden=true\n"; }

std::string run_value_text(const fs::path& executable) {
  // The path's own characters, whatever the system's code page: a value written as UTF-16.
  const auto path = executable.u8string();
  // The path's UTF-8 bytes are copied as they are and wrapped in double quotes.
  return "\"" + std::string(path.begin(), path.end()) + "\"";
}

StartupState run_value_state(bool run_value, const std::optional<std::string>& approval) {
  if (!run_value) return StartupState::off;
  // An absent or empty approval value leaves a present run value on.
  if (!approval || approval->empty()) return StartupState::on;
  // Only the low bit of the approval value's first byte is read; when it is set, the user turned
  // the entry off.
  constexpr unsigned char TURNED_OFF_BY_USER = 0x01;
  return (static_cast<unsigned char>(approval->front()) & TURNED_OFF_BY_USER) != 0
             ? StartupState::blocked_by_user
             : StartupState::on;
}

StartupState startup_task_state(int task_state) {
  // States 2 and 4 both count as on; only 1 and 3 report a block.
  switch (task_state) {
    case 1:
      return StartupState::blocked_by_user;
    case 2:
    case 4:
      return StartupState::on;
    case 3:
      return StartupState::blocked_by_policy;
    default:  // 0, disabled, and any state Windows may add
      return StartupState::off;
  }
}

#if !defined(_WIN32)
// Windows keeps start at sign-in in the registry: platform/windows/sign_in.cpp.
std::optional<StartupState> autostart_state(const AutostartFolders& folders, bool packaged) {
  // Without a user config folder nothing can be read or written, so there is no state to answer.
  if (!folders.user_config) return std::nullopt;
  return packaged ? packaged_state(folders) : direct_state(*folders.user_config);
}

std::optional<StartupState> set_autostart(const AutostartFolders& folders, bool packaged, bool on,
                                          const AutostartLog& log) {
  if (!folders.user_config) return std::nullopt;
  if (packaged) {
    // A packaged install needs a system entry to hide or unhide; a direct one needs the executable
    // only when turning on, since turning off just removes the file.
    if (!system_entry(folders)) return std::nullopt;
    set_packaged(folders, on, log);
  } else {
    if (on && !folders.executable) return std::nullopt;
    set_direct(folders, on, log);
  }
  // The state is read back from disk, so a write that failed shows up as an unchanged state.
  return autostart_state(folders, packaged);
}
#endif

}  // namespace lumeira::system
