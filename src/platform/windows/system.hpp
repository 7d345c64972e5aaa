#pragma once
// The Windows side of the system facts and start at sign-in: what the portable rules in
// system/facts and system/autostart read from the registry and the process.

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "system/autostart.hpp"

namespace lumeira::platform::windows {

/// CurrentBuildNumber under HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion, read as a
/// string of at most 32 UTF-16 units; none when it is missing, not a string, longer, or not
/// a number.
std::optional<std::uint32_t> read_windows_build();

/// Whether this process runs with a package identity (installed as a package).
bool has_package_identity();

/// Where the direct copy's start at sign-in lives; tests point it at keys of their own.
struct RunKeys {
  HKEY root = HKEY_CURRENT_USER;
  std::wstring run;
  std::wstring approval;
  std::wstring value;
};
/// HKCU's Run and StartupApproved\Run keys, value "Lumeira".
RunKeys run_keys();

/// The direct copy's state, read afresh.
system::StartupState direct_startup_state(const RunKeys& keys);

/// Turns the direct copy's start at sign-in on (the Run value starting `executable`) or off
/// (the Run value deleted; the approval is Windows' own and left alone), then answers the
/// state read back. None when turning on without a known executable, and then nothing is
/// written. Failures to write or delete are told to `log` and show in the state read back.
std::optional<system::StartupState> set_direct_startup(
    const RunKeys& keys, bool on, const std::optional<std::filesystem::path>& executable,
    const std::function<void(std::string_view)>& log);

}  // namespace lumeira::platform::windows
