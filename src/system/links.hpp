#pragma once
// Places outside the application that the pages send the user to: the product's download
// page and the desktop's own settings panels.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumeira::system {

/// The product's download page for this system (Linux or Windows), on the site the build
/// names.
std::string download_page();
/// The Windows download page: the site's /windows/ path.
std::string windows_download_page();

/// A program and its arguments, started directly (never through a shell).
struct Launch {
  std::vector<std::string> argv;
  bool operator==(const Launch&) const = default;
};

/// What open_windows_settings starts for `page` ("update", "startup", "location",
/// "notifications", compared exactly) on the desktop named by $XDG_CURRENT_DESKTOP
/// (a colon-separated list). None for any other page, or where the desktop has no such
/// panel. On Windows: windows_settings_link, whatever the desktop.
std::optional<Launch> settings_link(std::string_view page, std::string_view current_desktop);

/// The address Windows opens for `page`: the download page for "update", and the Settings
/// app's "ms-settings:startupapps", "ms-settings:privacy-location" and
/// "ms-settings:notifications" for "startup", "location" and "notifications". None for any
/// other page (compared exactly).
std::optional<std::string> windows_settings_address(std::string_view page);
/// explorer.exe with that address as its one argument: it opens the Settings app or the
/// default browser.
std::optional<Launch> windows_settings_link(std::string_view page);

/// Opens a web address in the user's browser: only https and http addresses. xdg-open on
/// Linux, explorer.exe on Windows.
std::optional<Launch> browser_link(std::string_view url);

/// A Windows command line that the C runtime's and CommandLineToArgvW's rules split back
/// into exactly `argv`: an argument with white space or a quote, or an empty one, is quoted,
/// with backslashes doubled only where a quote follows them.
std::string windows_command_line(const std::vector<std::string>& argv);

/// Starts the program without waiting for it; failures are ignored. posix_spawnp here,
/// CreateProcessW on Windows (platform/windows), where the program is looked for on the
/// system's search path.
void launch_detached(const Launch& launch);

}  // namespace lumeira::system
