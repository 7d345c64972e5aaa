#pragma once
// Files in the data folder: it holds the install identifier, the chosen city and the log,
// so the folder is its owner's alone and what is written into it is readable by its owner
// only. Reading is bounded: a settings file is small, and whatever else a name points at
// (a pipe, a device, a huge file) is reported rather than read.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace lumeira::system {

/// Creates `folder` and any missing parents, and leaves `folder` itself open to its owner
/// only (0700). An existing folder gets the same mode when this user may change it.
std::error_code make_private_folder(const std::filesystem::path& folder);

/// A small file read whole, or why it was not.
struct SmallFile {
  enum class Kind {
    text,      // `text` holds the whole file
    missing,   // nothing has that name
    unusable,  // something has that name but cannot be read as a small file: see `problem`
  };
  Kind kind = Kind::missing;
  std::string text;
  std::string problem;  // "it is not a regular file", "it is larger than N bytes", ...
};

/// Reads `file` when it is a regular file (links followed) of at most `max_bytes`. Never
/// opens anything else, so a pipe cannot block and a device cannot fill memory.
SmallFile read_small_file(const std::filesystem::path& file, std::size_t max_bytes);

/// Writes `text` whole to `file`, created or truncated, readable and writable by its owner
/// only. The error of the step that failed, or none.
std::error_code write_private_file(const std::filesystem::path& file, std::string_view text);

}  // namespace lumeira::system
