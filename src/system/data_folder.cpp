#include "system/data_folder.hpp"

#include <cstdlib>
#include <string_view>

#if defined(__unix__)
#include <pwd.h>
#include <unistd.h>
#endif

#if defined(_WIN32)
#include <windows.h>
// After windows.h, which they build on.
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
#endif

namespace lumeira::system {
namespace {

bool absolute(const char* value) { return value != nullptr && value[0] == '/'; }

}  // namespace

std::optional<std::filesystem::path> data_folder_for(const char* xdg_data_home, const char* home) {
  // Relative values are to be ignored (the XDG base directory rules).
  if (absolute(xdg_data_home)) return std::filesystem::path(xdg_data_home) / APP_ID;
  if (absolute(home)) return std::filesystem::path(home) / ".local" / "share" / APP_ID;
  return std::nullopt;
}

#if defined(_WIN32)

std::optional<std::filesystem::path> data_folder() {
  // The known folder rather than %LOCALAPPDATA%: the variable can be missing or changed, the
  // folder is where Windows keeps this user's local data.
  wchar_t* local = nullptr;
  const HRESULT found = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &local);
  std::optional<std::filesystem::path> folder;
  if (SUCCEEDED(found) && local != nullptr && local[0] != L'\0') {
    folder = std::filesystem::path(local) / APP_ID;
  }
  CoTaskMemFree(local);
  return folder;
}

#else

std::optional<std::filesystem::path> data_folder() {
  const char* home = std::getenv("HOME");
#if defined(__unix__)
  if (home == nullptr) {
    if (const passwd* account = getpwuid(getuid())) home = account->pw_dir;
  }
#endif
  return data_folder_for(std::getenv("XDG_DATA_HOME"), home);
}

#endif

}  // namespace lumeira::system
