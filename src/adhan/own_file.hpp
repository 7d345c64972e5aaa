#pragma once
// The user's own adhan: a sound file a page uploads, kept in the data folder as own-adhan
// with its extension, one at a time. The name the user gave it is only ever read for its
// extension and shown back; it never becomes part of a path.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace lumeira::adhan {

/// The largest own file accepted: 30 MiB.
inline constexpr std::size_t MAX_SOUND_BYTES = 31'457'280;
/// How much of the name the settings keep.
inline constexpr std::size_t MAX_SOUND_NAME_CHARACTERS = 120;

/// The file name a page sends in its `x-file-name` header, decoded: empty when the header is
/// missing or holds anything but visible ASCII and tabs; "%" and two hexadecimal digits
/// become that byte, any other "%" stays, and the bytes are read as UTF-8 with ill-formed
/// sequences replaced.
std::string decoded_file_name(const std::optional<std::string>& header);

/// The accepted extension of a name, in lower case: the part after its last dot, when it is
/// one of SOUND_EXTENSIONS.
std::optional<std::string> sound_extension(std::string_view name);

/// Saves an uploaded sound as the own file in `folder` and answers the name as given, or the
/// error text: "size" (empty or over MAX_SOUND_BYTES), "type" (no accepted extension), or the
/// file system's. The sound is written under a temporary name and renamed into place, and
/// only then are own files of other extensions removed, so a failed write keeps the sound
/// the user had.
struct SavedSound {
  std::string name;
};
std::variant<SavedSound, std::string> save_own_sound(const std::filesystem::path& folder,
                                                      std::string_view bytes,
                                                      const std::optional<std::string>& name_header);

/// The file address the Windows media player is given for a path: the long-path prefixes
/// taken off, a network path as file://server/share/..., any other as file:///C:/..., with
/// only the space, "#" and "%" percent-encoded (every other character kept as it is).
std::string windows_file_address(std::string_view path);

}  // namespace lumeira::adhan
