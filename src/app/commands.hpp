#pragma once
// The command bridge: commands called by name with a JSON object of arguments from a page,
// each answering one JSON value or an error text.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/worker_pool.hpp"
#include "json/json.hpp"

namespace lumeira::app {



/// A raw request body with its headers (names in lower case), in place of arguments.
struct RawBody {
  std::string bytes;
  std::map<std::string, std::string> headers;
};

struct Call {
  std::string name;
  Json args = Json::object();
  std::string label;  // the calling window
  std::optional<RawBody> body;
};

struct Answer {
  bool ok = true;
  Json value;         // when ok
  std::string error;  // otherwise
  static Answer of(Json value) { return {true, std::move(value), {}}; }
  static Answer failure(std::string text) { return {false, nullptr, std::move(text)}; }
  /// The body sent back to the page: compact JSON, or the error text.
  std::string body() const;
};

/// Thrown by a command to answer with one of its own error texts.
struct CommandError {
  std::string text;
};

enum class Mode { ui, async };

using Handler = std::function<Json(const Call&)>;

/// Windows that may call commands: the wallpaper windows `sky-*` and the five page labels.
bool allowed_label(std::string_view label);

class CommandTable {
 public:
  /// Registers (or replaces) a command. Handlers answer a JSON value (null for none), throw
  /// CommandError for their own errors, and read their arguments with the readers below.
  void add(std::string name, Mode mode, Handler handler);
  struct Entry {
    Mode mode;
    Handler handler;
  };
  const Entry* find(std::string_view name) const;

 private:
  std::map<std::string, Entry, std::less<>> commands_;
};

// Argument readers: each fails the call, before the command does anything, with a message
// naming the command and the key when the key is absent or of the wrong type.
const Json& arg_value(const Call& call, std::string_view key);  // any JSON value
std::string arg_string(const Call& call, std::string_view key);
bool arg_bool(const Call& call, std::string_view key);
std::int64_t arg_integer(const Call& call, std::string_view key);  // no fractions
double arg_number(const Call& call, std::string_view key);
const Json& arg_object(const Call& call, std::string_view key);
const Json& arg_array(const Call& call, std::string_view key);
/// The same checks for a value inside an argument, e.g. "prayers[0].atMs".
/// `member_at` is the member `key` of `object`, failing as missing when there is none.
const Json& member_at(const Call& call, const Json& object, std::string_view key,
                      std::string_view path);
const Json& object_at(const Call& call, const Json& value, std::string_view path);
std::int64_t integer_at(const Call& call, const Json& value, std::string_view path);
std::string string_at(const Call& call, const Json& value, std::string_view path);

/// Runs one call: the caller's window is checked, the command chosen by its exact name,
/// ui commands run at once and async ones on the pool. `reply` is called once with the
/// answer: at once for ui commands, from `deliver` (the shell's hand-over to the
/// user-interface thread) for async ones.
void dispatch(const CommandTable& table, WorkerPool& pool, Call call,
              std::function<void(Answer)> reply,
              std::function<void(std::function<void()>)> deliver);

/// Runs a handler, turning argument and command failures into error answers.
Answer run_handler(const Handler& handler, const Call& call);

}  // namespace lumeira::app
