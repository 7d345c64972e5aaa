#pragma once
// Facts about this copy of the application and the computer, as the pages ask for them
// with app_config, and the interface language they should use.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "json/json.hpp"
#include "version.hpp"

namespace lumeira::system {

struct AppFacts {
  std::string language_override;  // "ar", "en" or empty
  std::string version;
  std::string arch;
  std::optional<std::uint32_t> windows_build;  // no counterpart on Linux: always none
  bool packaged = false;
  bool direct = true;
  // The system's name and version (PRETTY_NAME), e.g. "Debian GNU/Linux 12 (bookworm)".
  std::optional<std::string> os_version;
};

/// LUMEIRA_LANG's value kept only when it is exactly "ar" or "en".
std::string language_override_from(const char* value);

/// The Windows build number as the registry's CurrentBuildNumber spells it, decoded to UTF-8:
/// trailing NUL characters dropped, white space trimmed at both ends, then a decimal number
/// with an optional leading '+' that fits 32 bits. None for anything else (empty, letters,
/// a sign of minus, a number above 4294967295).
std::optional<std::uint32_t> windows_build_from_text(std::string_view text);

/// The interface language for a Windows language identifier (LANGID): "ar" when its primary
/// language is Arabic, "en" for every other.
std::string language_from_langid(unsigned langid);

/// The processor architecture this program was built for ("x86_64", "aarch64", ...).
std::string_view build_arch();

/// What tells an installed package from a copy run where it was unpacked.
struct PackageClues {
  std::string executable;  // the running program's resolved path
  bool flatpak = false;    // /.flatpak-info exists in the sandbox
  bool snap = false;       // $SNAP is set
};
/// Installed through the system's package manager (under /usr, not /usr/local) or run in
/// a Flatpak or Snap sandbox.
bool is_packaged(const PackageClues& clues);

/// The PRETTY_NAME of an os-release file's text (shell-style assignments, values possibly
/// quoted); none when it has none or it is empty.
std::optional<std::string> os_pretty_name(std::string_view os_release);

/// The system's name and version from /etc/os-release, else /usr/lib/os-release.
std::optional<std::string> read_os_version();

/// The facts of this process: read once at start-up. On Windows (platform/windows) the
/// Windows build comes from the registry and packaged means a package identity.
AppFacts gather_facts();

/// The running program's own file, links resolved; none where it cannot be found.
std::optional<std::filesystem::path> executable_path();

/// The folder of the application's own resources (the tray pictures, the packaged
/// recording) for a program at `executable`: `<prefix>/share/lumeira` when the program lies in
/// `<prefix>/bin` and that folder is there (an installed copy), else the program's own folder
/// (the build tree, an unpacked copy). `is_folder` answers whether a path is a folder.
std::filesystem::path resource_folder_for(
    const std::filesystem::path& executable,
    const std::function<bool(const std::filesystem::path&)>& is_folder);
/// The same for this process; none where the program cannot be found.
std::optional<std::filesystem::path> resource_folder();

/// The user's interface language from the POSIX locale variables, in their order of
/// precedence (LC_ALL, LC_MESSAGES, LANG; the first one set and not empty): "ar" when its
/// language part is Arabic, "en" for every other language.
std::string locale_language(const char* lc_all, const char* lc_messages, const char* lang);
/// The same from this process's environment; on Windows, from the user's default interface
/// language (platform/windows).
std::string system_language();

/// app_config's language: the override, else the saved `language` setting, with "system" resolved
/// by `system_lang`.
std::string config_language(const AppFacts& facts, std::string_view saved_language,
                            std::string_view system_lang);

/// app_config's answer, keys in order.
Json app_config(const AppFacts& facts, std::string_view saved_language,
                          std::string_view system_lang);

}  // namespace lumeira::system
