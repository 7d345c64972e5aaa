#pragma once
// JSON as the application reads and writes it: the settings file, the bridge's arguments and
// answers, the crash record. Objects keep their keys in the order written, and text is read
// strictly, with a bound on nesting.

#include <cstddef>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace lumeira {

/// JSON with object keys kept in the order they were written.
using Json = nlohmann::ordered_json;

namespace json {

/// The deepest nesting of arrays and objects a text may have. Nothing the application
/// writes goes deeper than a few levels; copying and writing a value is recursive, so far
/// deeper text would exhaust the stack or, written indented, grow without bound.
inline constexpr std::size_t MAX_DEPTH = 64;

/// What a text holds as JSON, read as far as the rules allow.
struct Parsed {
  /// One value with nothing but white space after it, nested at most MAX_DEPTH deep, in
  /// well-formed UTF-8; none otherwise.
  std::optional<Json> value;
  /// Why there is no value: the reader's message, without the bytes it echoes.
  std::string problem;
  /// The top-level keys of an object whose values break the rule that no key appears twice
  /// in one object, with the reason: "is given twice", "holds a key given twice". A key
  /// given twice keeps its last value.
  std::map<std::string, std::string> doubtful;
};

/// Reads a text. A leading byte-order mark is skipped, as the reader always does.
Parsed parse(std::string_view text);

/// Strict JSON: one value, no byte-order mark, no key twice in any object, everything
/// `parse` demands. None when the text breaks any of these.
std::optional<Json> parse_strict(std::string_view text);

}  // namespace json
}  // namespace lumeira
