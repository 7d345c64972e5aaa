#include "system/data_folder.hpp"

#include <cstdlib>
#include <string_view>

#if defined(__unix__)
#include <pwd.h>
#include <unistd.h>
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

std::optional<std::filesystem::path> data_folder() {
  const char* home = std::getenv("HOME");
#if defined(__unix__)
  if (home == nullptr) {
    if (const passwd* account = getpwuid(getuid())) home = account->pw_dir;
  }
#endif
  return data_folder_for(std::getenv("XDG_DATA_HOME"), home);
}

}  // namespace lumeira::system
