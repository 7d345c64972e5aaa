#include "app/commands.hpp"

#include <array>
#include <exception>

namespace lumeira::app {
namespace {

// A missing or mistyped argument: the shell's own message.
struct ArgumentError {
  std::string text;
};

[[noreturn]] void missing(const Call& call, std::string_view key) {
  throw ArgumentError{"command " + call.name + ": missing argument \"" + std::string(key) + "\""};
}

[[noreturn]] void mistyped(const Call& call, std::string_view key, std::string_view type) {
  throw ArgumentError{"command " + call.name + ": argument \"" + std::string(key) + "\" must be " +
                      std::string(type)};
}

const Json& present(const Call& call, std::string_view key) {
  if (!call.args.is_object()) missing(call, key);
  const auto it = call.args.find(key);
  if (it == call.args.end()) missing(call, key);
  return *it;
}

std::int64_t integer_of(const Call& call, const Json& v, std::string_view path) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(u);
  } else if (v.is_number_integer()) {
    return v.get<std::int64_t>();
  }
  mistyped(call, path, "an integer");
}

}  // namespace

bool allowed_label(std::string_view label) {
  static constexpr std::array<std::string_view, 5> PAGES = {"flyout", "settings", "feedback",
                                                            "report", "welcome"};
  if (label.starts_with("sky-")) return true;
  for (auto page : PAGES)
    if (label == page) return true;
  return false;
}

void CommandTable::add(std::string name, Mode mode, Handler handler) {
  commands_.insert_or_assign(std::move(name), Entry{mode, std::move(handler), {}});
}

void CommandTable::add_later(std::string name, LaterHandler handler) {
  commands_.insert_or_assign(std::move(name), Entry{Mode::ui, {}, std::move(handler)});
}

const CommandTable::Entry* CommandTable::find(std::string_view name) const {
  const auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

const Json& arg_value(const Call& call, std::string_view key) { return present(call, key); }

std::string arg_string(const Call& call, std::string_view key) {
  return string_at(call, present(call, key), key);
}

bool arg_bool(const Call& call, std::string_view key) {
  const Json& v = present(call, key);
  if (!v.is_boolean()) mistyped(call, key, "a boolean");
  return v.get<bool>();
}

std::int64_t arg_integer(const Call& call, std::string_view key) {
  return integer_of(call, present(call, key), key);
}

double arg_number(const Call& call, std::string_view key) {
  const Json& v = present(call, key);
  if (!v.is_number()) mistyped(call, key, "a number");
  return v.get<double>();
}

const Json& arg_object(const Call& call, std::string_view key) {
  const Json& v = present(call, key);
  if (!v.is_object()) mistyped(call, key, "an object");
  return v;
}

const Json& arg_array(const Call& call, std::string_view key) {
  const Json& v = present(call, key);
  if (!v.is_array()) mistyped(call, key, "an array");
  return v;
}

std::int64_t integer_at(const Call& call, const Json& value, std::string_view path) {
  return integer_of(call, value, path);
}

const Json& member_at(const Call& call, const Json& object, std::string_view key,
                      std::string_view path) {
  if (object.is_object()) {
    const auto it = object.find(key);
    if (it != object.end()) return *it;
  }
  missing(call, path);
}

const Json& object_at(const Call& call, const Json& value, std::string_view path) {
  if (!value.is_object()) mistyped(call, path, "an object");
  return value;
}

std::string string_at(const Call& call, const Json& value, std::string_view path) {
  if (!value.is_string()) mistyped(call, path, "a string");
  return value.get<std::string>();
}

namespace {

// Runs a command's work, turning argument and command failures into an error answer.
template <typename Work>
std::optional<Answer> failure_of(const Call& call, Work&& work) {
  try {
    work();
    return std::nullopt;
  } catch (const ArgumentError& e) {
    return Answer::failure(e.text);
  } catch (const CommandError& e) {
    return Answer::failure(e.text);
  } catch (const std::exception& e) {
    return Answer::failure("command " + call.name + " failed: " + e.what());
  }
}

}  // namespace

Answer run_handler(const Handler& handler, const Call& call) {
  Json value;
  if (auto failure = failure_of(call, [&] { value = handler(call); })) return std::move(*failure);
  return Answer::of(std::move(value));
}

void dispatch(const CommandTable& table, WorkerPool& pool, Call call, Reply reply,
              std::function<void(std::function<void()>)> deliver) {
  if (!allowed_label(call.label)) {
    return reply(Answer::failure("command " + call.name + " is not allowed from this window"));
  }
  const auto* entry = table.find(call.name);
  if (entry == nullptr) return reply(Answer::failure("unknown command \"" + call.name + "\""));
  if (!call.body && !call.args.is_object()) {
    return reply(Answer::failure("command " + call.name + ": arguments must be a JSON object"));
  }
  if (entry->later) {
    if (auto failure = failure_of(call, [&] { entry->later(call, reply); })) reply(*failure);
    return;
  }
  if (entry->mode == Mode::ui) return reply(run_handler(entry->handler, call));
  pool.submit([handler = entry->handler, call = std::move(call), reply = std::move(reply),
               deliver = std::move(deliver)]() mutable {
    auto answer = run_handler(handler, call);
    deliver([reply = std::move(reply), answer = std::move(answer)]() mutable {
      reply(std::move(answer));
    });
  });
}

}  // namespace lumeira::app
