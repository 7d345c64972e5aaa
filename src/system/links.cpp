/*
 * Builds the programs and arguments that open the download page, a desktop settings panel or a web
 * address, and starts them. settings_link maps a page name to a panel: it uses the desktop list on
 * Linux and windows_settings_link on Windows. browser_link accepts only http and https addresses.
 * A Launch is only an argument vector, and nothing runs until launch_detached spawns it. On
 * Windows, windows_command_line joins such a vector into one command line.
 */
#include "system/links.hpp"

#include "endpoints.hpp"

#if !defined(_WIN32)
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char** environ;
#endif

namespace lumeira::system {

std::string windows_download_page() { return std::string(web::SITE) + "/windows/"; }

std::string download_page() {
#if defined(_WIN32)
  return windows_download_page();
#else
  return std::string(web::SITE) + "/linux/";
#endif
}

#if !defined(_WIN32)
namespace {

// Compares each colon-separated element exactly and case-sensitively. "ubuntu:GNOME" tests
// "ubuntu" and then "GNOME". The `<=` also tests a trailing empty element, and after the last
// element start becomes size + 1, which ends the loop.
bool desktop_is(std::string_view current_desktop, std::string_view name) {
  std::size_t start = 0;
  while (start <= current_desktop.size()) {
    const auto end = std::min(current_desktop.find(':', start), current_desktop.size());
    if (current_desktop.substr(start, end - start) == name) return true;
    start = end + 1;
  }
  return false;
}

struct Panels {
  std::vector<std::string> startup, location, notifications;
};

// Families are tried in this fixed order, not in the list's order, so "KDE:GNOME" gets the GNOME
// panels. An empty vector means the desktop has no panel for that page; only the GNOME family has
// a location panel.
std::optional<Panels> panels_for(std::string_view desktop) {
  if (desktop_is(desktop, "GNOME") || desktop_is(desktop, "Unity") ||
      desktop_is(desktop, "Budgie")) {
    // GNOME's Settings has no start-up page; the session's own start-up editor stands in.
    return Panels{{"gnome-session-properties"},
                  {"gnome-control-center", "location"},
                  {"gnome-control-center", "notifications"}};
  }
  if (desktop_is(desktop, "KDE")) {
    return Panels{{"systemsettings", "kcm_autostart"}, {}, {"systemsettings", "kcm_notifications"}};
  }
  if (desktop_is(desktop, "X-Cinnamon") || desktop_is(desktop, "Cinnamon")) {
    return Panels{{"cinnamon-settings", "startup"}, {}, {"cinnamon-settings", "notifications"}};
  }
  if (desktop_is(desktop, "XFCE")) {
    return Panels{{"xfce4-session-settings"}, {}, {"xfce4-notifyd-config"}};
  }
  if (desktop_is(desktop, "MATE")) {
    return Panels{{"mate-session-properties"}, {}, {"mate-notification-properties"}};
  }
  return std::nullopt;
}

}  // namespace
#endif

std::optional<std::string> windows_settings_address(std::string_view page) {
  if (page == "update") return windows_download_page();
  if (page == "startup") return "ms-settings:startupapps";
  if (page == "location") return "ms-settings:privacy-location";
  if (page == "notifications") return "ms-settings:notifications";
  return std::nullopt;
}

std::optional<Launch> windows_settings_link(std::string_view page) {
  auto address = windows_settings_address(page);
  if (!address) return std::nullopt;
  return Launch{{"explorer.exe", std::move(*address)}};
}

std::optional<Launch> settings_link(std::string_view page, std::string_view current_desktop) {
#if defined(_WIN32)
  (void)current_desktop;
  return windows_settings_link(page);
#else
  // The update page always goes to the browser, whatever the desktop.
  if (page == "update") return browser_link(download_page());
  const auto panels = panels_for(current_desktop);
  const std::vector<std::string>* argv = nullptr;
  if (page == "startup")
    argv = panels ? &panels->startup : nullptr;
  else if (page == "location")
    argv = panels ? &panels->location : nullptr;
  else if (page == "notifications")
    argv = panels ? &panels->notifications : nullptr;
  // An unknown page, an unknown desktop and an empty panel vector all end here with none.
  if (argv == nullptr || argv->empty()) return std::nullopt;
  return Launch{*argv};
#endif
}

std::optional<Launch> browser_link(std::string_view url) {
  if (!url.starts_with("https://") && !url.starts_with("http://")) return std::nullopt;
#if defined(_WIN32)
  return Launch{{"explorer.exe", std::string(url)}};
#else
  return Launch{{"xdg-open", std::string(url)}};
#endif
}

std::string windows_command_line(const std::vector<std::string>& argv) {
  std::string line;
  for (const auto& argument : argv) {
    if (!line.empty()) line += ' ';
    // An argument with no white space and no quote goes in verbatim, backslashes included. An
    // empty one is quoted as "" so that it still counts as an argument.
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) {
      line += argument;
      continue;
    }
    // Backslashes are literal unless a quote follows them: before a quote (the argument's
    // own or the closing one) each is doubled, and the argument's own quote is escaped.
    line += '"';
    // For a, backslash, quote, b: one backslash is pending at the quote, so three are written,
    // giving "a\\\"b". For a trailing backslash, as in `my dir\`, the pending one is doubled
    // before the closing quote.
    std::size_t backslashes = 0;
    for (const char c : argument) {
      if (c == '\\') {
        ++backslashes;
        continue;
      }
      if (c == '"') {
        line.append(backslashes * 2 + 1, '\\');
      } else {
        line.append(backslashes, '\\');
      }
      backslashes = 0;
      line += c;
    }
    line.append(backslashes * 2, '\\');
    line += '"';
  }
  return line;
}

#if !defined(_WIN32)
void launch_detached(const Launch& launch) {
  if (launch.argv.empty()) return;
  std::vector<char*> argv;
  // The pointers borrow the Launch's strings, which outlive the spawn call. The list ends with a
  // null entry as exec requires.
  for (const auto& a : launch.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // The spawn searches PATH. A failure returns without a trace.
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return;
  // Reap the child whenever it ends, without holding up the caller.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

#endif

}  // namespace lumeira::system
