#include "web/pages.hpp"

#include "endpoints.hpp"
#include "web/assets.hpp"

namespace lumeira::web {

std::string url_for(std::string_view path) {
  std::string url(ORIGIN);
  url += '/';
  url += path;
  return url;
}

std::optional<std::string> path_from_url(std::string_view url) {
  const std::string prefix = std::string(ORIGIN) + "/";
  if (url.substr(0, prefix.size()) != prefix) return std::nullopt;
  auto path = url.substr(prefix.size());
  path = path.substr(0, path.find_first_of("?#"));
  if (path.empty() || path.front() == '/') return std::nullopt;
  // No segment may be "." or ".." and no percent escapes: served paths are plain.
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto end = std::min(path.find('/', start), path.size());
    const auto segment = path.substr(start, end - start);
    if (segment.empty() || segment == "." || segment == "..") return std::nullopt;
    start = end + 1;
  }
  if (path.find('%') != std::string_view::npos || path.find('\\') != std::string_view::npos) {
    return std::nullopt;
  }
  return std::string(path);
}

bool is_served(std::string_view page) {
  const auto path = path_from_url(url_for(page));
  return path && has_asset(*path);
}

bool is_own_page(std::string_view url) {
  return url.size() > ORIGIN.size() && url.starts_with(ORIGIN) && url[ORIGIN.size()] == '/';
}

Navigation navigation_for(std::string_view url, bool followed_by_user) {
  if (is_own_page(url)) return Navigation::load;
  const bool web = url.starts_with("https://") || url.starts_with("http://");
  return web && followed_by_user ? Navigation::open_in_browser : Navigation::refuse;
}

std::optional<std::string> command_from_url(std::string_view url) {
  const std::string prefix = std::string(ORIGIN) + "/" + std::string(COMMAND_PATH);
  if (!url.starts_with(prefix)) return std::nullopt;
  const auto name = url.substr(prefix.size());
  // Command names are plain words: no escapes, queries or further segments.
  if (name.empty()) return std::nullopt;
  for (const char c : name) {
    const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '-';
    if (!word) return std::nullopt;
  }
  return std::string(name);
}

bool bridge_allowed(std::string_view page_url, std::optional<std::string_view> origin_header) {
  if (!is_own_page(page_url)) return false;
  return !origin_header || *origin_header == ORIGIN;
}

std::string_view content_security_policy() {
  // The pages load nothing from outside the executable and talk to no server but the
  // usage-report service and the product's own site, as this build was configured.
  constexpr std::string_view OWN_ONLY =
      "default-src 'self'; "
      "script-src 'self'; "
      "style-src 'self'; "
      "font-src 'self'; "
      "img-src 'self' data: blob:; "
      "media-src 'self' blob:; "
      "connect-src 'self' lumeira: ";
  static const std::string policy =
      std::string(OWN_ONLY) + std::string(CAPTURE_HOST) + ' ' + std::string(SITE);
  return policy;
}

}  // namespace lumeira::web
