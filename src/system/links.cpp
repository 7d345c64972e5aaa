#include "system/links.hpp"

#include "endpoints.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char** environ;
#endif

namespace lumeira::system {

std::string download_page() { return std::string(web::SITE) + "/linux/"; }
namespace {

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

std::optional<Launch> settings_link(std::string_view page, std::string_view current_desktop) {
  if (page == "update") return browser_link(download_page());
  const auto panels = panels_for(current_desktop);
  const std::vector<std::string>* argv = nullptr;
  if (page == "startup")
    argv = panels ? &panels->startup : nullptr;
  else if (page == "location")
    argv = panels ? &panels->location : nullptr;
  else if (page == "notifications")
    argv = panels ? &panels->notifications : nullptr;
  if (argv == nullptr || argv->empty()) return std::nullopt;
  return Launch{*argv};
}

std::optional<Launch> browser_link(std::string_view url) {
  if (!url.starts_with("https://") && !url.starts_with("http://")) return std::nullopt;
  return Launch{{"xdg-open", std::string(url)}};
}

#if defined(_WIN32)
// FOR THE LEAD: the smallest Windows start of a program, until the system branch brings the
// Windows links (ms-settings: pages, ShellExecuteW). Arguments are quoted as the C
// runtime's command-line parser reads them back; failures are ignored, as everywhere.
namespace {

std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

void append_quoted(std::wstring& line, const std::wstring& argument) {
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes double only before a quote, which is escaped itself.
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

}  // namespace

void launch_detached(const Launch& launch) {
  if (launch.argv.empty()) return;
  std::wstring line;
  for (const auto& a : launch.argv) {
    if (!line.empty()) line += L' ';
    append_quoted(line, wide(a));
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                     nullptr, &startup, &process)) {
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
}
#else
void launch_detached(const Launch& launch) {
  if (launch.argv.empty()) return;
  std::vector<char*> argv;
  for (const auto& a : launch.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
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
