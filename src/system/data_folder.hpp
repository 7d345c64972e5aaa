#pragma once
// The per-user data folder: settings, log, crash record, the user's adhan file and the
// webview profile live there.

#include <filesystem>
#include <optional>

namespace lumeira::system {

inline constexpr const char* APP_ID = "com.lumeira.app";

/// The folder for given values of XDG_DATA_HOME and HOME (either may be null): the XDG
/// base-directory rule, $XDG_DATA_HOME when it is an absolute path, else
/// $HOME/.local/share, joined with the application identifier. None without a usable home.
std::optional<std::filesystem::path> data_folder_for(const char* xdg_data_home, const char* home);

/// The folder of this process. On Windows: the user's LocalAppData known folder joined with
/// the application identifier. Elsewhere: from the environment as above (with the account's
/// home directory standing in for an unset HOME).
std::optional<std::filesystem::path> data_folder();

}  // namespace lumeira::system
