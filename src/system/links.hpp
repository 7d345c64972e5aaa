#pragma once
// Places outside the application that the pages send the user to: the product's download
// page and the desktop's own settings panels.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumeira::system {

/// The product's download page for Linux, on the site the build names.
std::string download_page();

/// A program and its arguments, started directly (never through a shell).
struct Launch {
  std::vector<std::string> argv;
  bool operator==(const Launch&) const = default;
};

/// What open_windows_settings starts for `page` ("update", "startup", "location",
/// "notifications", compared exactly) on the desktop named by $XDG_CURRENT_DESKTOP
/// (a colon-separated list). None for any other page, or where the desktop has no such
/// panel.
std::optional<Launch> settings_link(std::string_view page, std::string_view current_desktop);

/// Opens a web address in the user's browser: only https and http addresses.
std::optional<Launch> browser_link(std::string_view url);

/// Starts the program without waiting for it; failures are ignored.
void launch_detached(const Launch& launch);

}  // namespace lumeira::system
