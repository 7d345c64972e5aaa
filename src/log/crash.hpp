#pragma once
// The crash handler and the crash record: an unrecoverable failure on any thread leaves a
// "CRASH" log line and crash.json in the data folder, collected once at the next start.

#include <filesystem>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "version.hpp"

namespace lumeira::crash {

inline constexpr std::string_view CRASH_FILE = "crash.json";
inline constexpr std::size_t MAX_MESSAGE = 300;  // characters

struct Crash {
  std::string message;
  std::string location;
  std::string app_version;
};

/// Installs the handler for std::terminate (uncaught exceptions on any thread included)
/// and for the fatal failures of the system: on POSIX systems the signals SIGSEGV, SIGABRT,
/// SIGBUS, SIGFPE and SIGILL; on Windows the unhandled structured exceptions and SIGABRT
/// (platform/windows). Each handler records the failure once, then calls the handler that
/// was installed before it. Takes the data folder from log::folder() at the time of the
/// call.
void install();

/// True for the first failure of the process only: every handler records once.
bool first_failure();

/// The text of the exception being handled (what() of a std::exception, a thrown string),
/// or empty: what std::terminate's handler records.
std::string current_exception_text();

/// Records a failure: the log line "CRASH " message " at " location and crash.json.
/// `payload` is cut to its first line and MAX_MESSAGE characters; empty gives "panic".
void record(std::string_view payload, std::string_view location);

/// Ends the process because it cannot go on: records `message` like any crash, writes it
/// to standard error and exits with code 1.
[[noreturn]] void fail(std::string_view message,
                       std::source_location where = std::source_location::current());

/// The failure's message as recorded.
std::string crash_message(std::string_view payload);
/// A source position as "file:line", the file relative to the source tree.
std::string source_location_text(const std::source_location& where);

std::string to_json(const Crash& crash);
/// Strict: one object with `message`, `location` and `app_version` as strings (other keys
/// ignored, nothing after it).
std::optional<Crash> read_crash(std::string_view text);

/// Reads crash.json once and deletes it, whatever it held.
std::optional<Crash> take_crash(const std::optional<std::filesystem::path>& folder);

}  // namespace lumeira::crash
