#pragma once
// Start-menu shortcuts that carry an application user model identifier: the identifier on the
// shortcut is what lets a program without a package show notifications under its own name,
// and what Windows matches a notification's sender against.

#include <filesystem>
#include <string>
#include <variant>

namespace lumeira::platform::windows {

struct Shortcut {
  std::filesystem::path target;
  std::wstring arguments;
  std::wstring description;
  /// The application user model identifier (PKEY_AppUserModel_ID), empty for none.
  std::wstring app_id;
};

/// Writes `shortcut` as the shell link `link` (replacing one that is there). COM must be
/// initialised on the calling thread. Returns an empty text, or what failed.
std::string write_shortcut(const std::filesystem::path& link, const Shortcut& shortcut);

struct ReadShortcut {
  Shortcut shortcut;
  /// Why the identifier could not be read, when it could not: the link's other fields are
  /// still good. (Wine's shell links keep no properties and answer E_NOTIMPL.)
  std::string app_id_error;
};

/// Reads the shell link `link` back: the shortcut, or what failed.
std::variant<ReadShortcut, std::string> read_shortcut(const std::filesystem::path& link);

}  // namespace lumeira::platform::windows
