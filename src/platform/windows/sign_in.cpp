// Start at sign-in for the direct copy: the user's Run value and the approval beside it.

#include <string>

#include "platform/windows/system.hpp"
#include "system/facts.hpp"
#include "platform/windows/text.hpp"

namespace lumeira::platform::windows {
namespace {

bool has_string_value(const RunKeys& keys) {
  DWORD size = 0;
  return RegGetValueW(keys.root, keys.run.c_str(), keys.value.c_str(),
                      RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, nullptr,
                      &size) == ERROR_SUCCESS;
}

std::optional<std::string> approval(const RunKeys& keys) {
  char buffer[system::APPROVAL_BYTES];
  DWORD size = sizeof buffer;
  if (RegGetValueW(keys.root, keys.approval.c_str(), keys.value.c_str(), RRF_RT_REG_BINARY, nullptr,
                   buffer, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::string(buffer, size);
}

void say(const std::function<void(std::string_view)>& log, const std::string& text) {
  if (log) log(text);
}

}  // namespace

RunKeys run_keys() {
  return {HKEY_CURRENT_USER, widen(system::RUN_KEY), widen(system::APPROVAL_KEY),
          widen(system::RUN_VALUE_NAME)};
}

system::StartupState direct_startup_state(const RunKeys& keys) {
  return system::run_value_state(has_string_value(keys), approval(keys));
}

std::optional<system::StartupState> set_direct_startup(
    const RunKeys& keys, bool on, const std::optional<std::filesystem::path>& executable,
    const std::function<void(std::string_view)>& log) {
  if (on) {
    if (!executable) return std::nullopt;
    const std::wstring text = widen(system::run_value_text(*executable));
    const LSTATUS status = RegSetKeyValueW(
        keys.root, keys.run.c_str(), keys.value.c_str(), REG_SZ, text.c_str(),
        static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    if (status != ERROR_SUCCESS) {
      say(log, "start at sign-in: the Run value cannot be written: " + error_text(status));
    }
  } else {
    const LSTATUS status = RegDeleteKeyValueW(keys.root, keys.run.c_str(), keys.value.c_str());
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
      say(log, "start at sign-in: the Run value cannot be deleted: " + error_text(status));
    }
  }
  return direct_startup_state(keys);
}

}  // namespace lumeira::platform::windows

namespace lumeira::system {

// The application's start-at-sign-in commands on Windows. The direct copy's lives in the
// Run value; a packaged copy's in its package's startup task, which this build cannot reach
// (no Windows Runtime here), so its state is unknown and the switch shows as such.
std::optional<StartupState> autostart_state(const AutostartFolders&, bool packaged) {
  if (packaged) return std::nullopt;
  return platform::windows::direct_startup_state(platform::windows::run_keys());
}

std::optional<StartupState> set_autostart(const AutostartFolders& folders, bool packaged, bool on,
                                          const AutostartLog& log) {
  if (packaged) return std::nullopt;
  auto executable = folders.executable;
  if (!executable) executable = executable_path();
  return platform::windows::set_direct_startup(platform::windows::run_keys(), on, executable, log);
}

}  // namespace lumeira::system
