#pragma once
// The diagnostic log, lumeira.log in the data folder: one line per entry, whole seconds
// since the Unix epoch, a space and the text. Best effort: nothing here ever fails.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace lumeira::log {

inline constexpr std::string_view LOG_FILE = "lumeira.log";
inline constexpr std::uintmax_t MAX_LOG_BYTES = 262144;
inline constexpr std::size_t MAX_PAGE_TEXT = 500;  // characters of a page's log_line

/// Where this process writes: the data folder, or none to write nothing. Until it is set
/// the log uses the data folder found from the environment.
void set_folder(std::optional<std::filesystem::path> folder);
std::optional<std::filesystem::path> folder();

/// Appends one entry, cutting the file to its newer half first when it has grown past
/// MAX_LOG_BYTES. False when nothing could be written (no folder, or the write failed).
bool line(std::string_view text);

/// A line for the log, or for standard error when the log cannot take it: for failures the
/// user must be able to find even when the data folder itself is what fails.
void line_or_stderr(std::string_view text);

/// The process-wide lock that serialises every entry (the crash handler takes it too).
std::mutex& lock();

/// What a cut keeps of a file's whole text: the text after the first line break at or
/// after the middle byte, or, with none there, the text from the middle moved forward to
/// the start of a character.
std::string_view kept_after_cut(std::string_view whole);

/// One entry appended to `file` (with the cut), the caller holding lock(). A new file is
/// readable by its owner only. False when the entry could not be written.
bool append_entry(const std::filesystem::path& file, std::string_view text, std::int64_t seconds);

/// The first `count` characters (Unicode scalar values) of UTF-8 text.
std::string_view first_characters(std::string_view text, std::size_t count);

}  // namespace lumeira::log
