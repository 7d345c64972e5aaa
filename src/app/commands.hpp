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
#include "web/bridge.hpp"

namespace lumeira::app {



using web::Answer;
using web::Call;
using web::RawBody;

/// Thrown by a command to answer with one of its own error texts.
struct CommandError {
  std::string text;
};

/// Where a command's handler runs: `ui` on the user-interface thread, answering at once;
/// `async` on a worker thread, for work that must not hold the user-interface thread.
enum class Mode { ui, async };

using Handler = std::function<Json(const Call&)>;
/// Sends a call's answer back to its page; called once.
using Reply = std::function<void(Answer)>;
/// A command whose work finishes later, on the user-interface thread: it reads its
/// arguments at once (failing the call as a Handler does, before it defers anything) and
/// calls `reply` when its work is done, holding no thread meanwhile.
using LaterHandler = std::function<void(const Call&, Reply)>;

/// Windows that may call commands: the wallpaper windows `sky-*` and the five page labels.
bool allowed_label(std::string_view label);

class CommandTable {
 public:
  /// Registers (or replaces) a command. Handlers answer a JSON value (null for none), throw
  /// CommandError for their own errors, and read their arguments with the readers below.
  void add(std::string name, Mode mode, Handler handler);
  /// Registers (or replaces) a command that replies later, from the user-interface thread.
  void add_later(std::string name, LaterHandler handler);
  struct Entry {
    Mode mode;
    Handler handler;    // unless the command replies later
    LaterHandler later;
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

/// Runs one call, on the user-interface thread: the caller's window is checked, the command
/// chosen by its exact name, ui commands run at once, later ones start at once and reply
/// when done, and async ones run on the pool. `reply` is called once with the answer, on
/// the user-interface thread: async answers come back through `deliver` (the shell's
/// hand-over to that thread).
void dispatch(const CommandTable& table, WorkerPool& pool, Call call, Reply reply,
              std::function<void(std::function<void()>)> deliver);

/// Runs a handler, turning argument and command failures into error answers.
Answer run_handler(const Handler& handler, const Call& call);

}  // namespace lumeira::app
