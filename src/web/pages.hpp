#pragma once
// How pages are addressed and what every page response carries.

#include <optional>
#include <string>
#include <string_view>

namespace lumeira::web {

/// The application's own origin: pages live at lumeira://app/<path>.
inline constexpr std::string_view SCHEME = "lumeira";
inline constexpr std::string_view ORIGIN = "lumeira://app";

/// The address of a served path, e.g. "desktop/settings.html".
std::string url_for(std::string_view path);

/// The served path an address names: none when the address is not of our origin or its
/// path is empty or climbs out of the tree. Query and fragment are dropped.
std::optional<std::string> path_from_url(std::string_view url);

/// Whether a page (a served path with an optional query) is stored in the executable.
bool is_served(std::string_view page);

/// Whether an address is of the application's own origin.
bool is_own_page(std::string_view url);

/// What a webview does with a navigation: our own pages load in it; a web address (http
/// or https) the user followed opens in their browser; everything else (data:, file:,
/// other schemes, scripted jumps to the web) is refused.
enum class Navigation { load, open_in_browser, refuse };
Navigation navigation_for(std::string_view url, bool followed_by_user);

/// Commands are posted to lumeira://app/ipc/<name>; the command an address names, or none.
inline constexpr std::string_view COMMAND_PATH = "ipc/";
std::optional<std::string> command_from_url(std::string_view url);

/// The bridge answers only our own pages: the calling view shows a page of our origin and
/// the request, when it says where it comes from (the Origin header a browser adds to
/// cross-origin requests), comes from our origin too.
bool bridge_allowed(std::string_view page_url, std::optional<std::string_view> origin_header);

/// The content security policy attached to every page response.
std::string_view content_security_policy();

}  // namespace lumeira::web
