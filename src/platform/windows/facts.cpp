// The system facts of a Windows process: its program, its Windows build, whether it runs as
// a package, and the user's interface language.

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/windows/system.hpp"
#include "platform/windows/text.hpp"
#include "system/facts.hpp"

namespace lumeira::platform::windows {

std::optional<std::uint32_t> read_windows_build() {
  wchar_t buffer[32];
  DWORD size = sizeof buffer;
  const LSTATUS status =
      RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                   L"CurrentBuildNumber", RRF_RT_REG_SZ, nullptr, buffer, &size);
  if (status != ERROR_SUCCESS) return std::nullopt;
  return system::windows_build_from_text(narrow(std::wstring_view(buffer, size / sizeof(wchar_t))));
}

bool has_package_identity() {
  // Windows 8 and later have it; looked up so that its absence reads as "not packaged".
  using GetPackageName = LONG(WINAPI*)(UINT32*, PWSTR);
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  const auto get = kernel != nullptr ? reinterpret_cast<GetPackageName>(reinterpret_cast<void*>(
                                           GetProcAddress(kernel, "GetCurrentPackageFullName")))
                                     : nullptr;
  if (get == nullptr) return false;
  UINT32 length = 0;
  // A process without a package answers APPMODEL_ERROR_NO_PACKAGE; one with a package says
  // its name does not fit the empty buffer.
  return get(&length, nullptr) == ERROR_INSUFFICIENT_BUFFER;
}

}  // namespace lumeira::platform::windows

namespace lumeira::system {

std::optional<std::filesystem::path> executable_path() {
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::nullopt;
    if (length < path.size()) return std::filesystem::path(std::wstring(path.data(), length));
    if (path.size() >= 32768) return std::nullopt;  // the longest path Windows has
    path.resize(path.size() * 2);
  }
}

std::string system_language() { return language_from_langid(GetUserDefaultUILanguage()); }

AppFacts gather_facts() {
  AppFacts facts;
  // _wgetenv: the value must be valid text, and "ar" or "en" exactly.
  const wchar_t* lang = _wgetenv(L"LUMEIRA_LANG");
  if (lang != nullptr) {
    const std::string value = platform::windows::narrow(lang);
    facts.language_override = language_override_from(value.c_str());
  }
  facts.version = std::string(APP_VERSION);
  facts.arch = std::string(build_arch());
  facts.windows_build = platform::windows::read_windows_build();
  facts.packaged = platform::windows::has_package_identity();
  facts.direct = !facts.packaged;
  return facts;
}

}  // namespace lumeira::system
