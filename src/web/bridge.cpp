#include "web/bridge.hpp"

#include "web/pages.hpp"

namespace lumeira::web {

std::string Answer::body() const {
  return ok ? value.dump(-1, ' ', false, Json::error_handler_t::replace) : error;
}

void add_header(std::map<std::string, std::string>& headers, std::string_view name,
                std::string_view value) {
  std::string key(name);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  const auto [it, added] = headers.try_emplace(std::move(key), value);
  if (!added) {
    it->second += ", ";
    it->second += value;
  }
}

std::string event_script(std::string_view event, const std::string& payload) {
  return "globalThis.__lumeiraEmit&&globalThis.__lumeiraEmit(" + Json(std::string(event)).dump() +
         "," + payload + ")";
}

bool is_bridge_url(std::string_view url) {
  return url.starts_with(ORIGIN) && url.substr(ORIGIN.size()).starts_with("/" + std::string(COMMAND_PATH));
}

std::variant<Call, Refusal> read_call(BridgeRequest request) {
  const auto name = command_from_url(request.url);
  if (!name) return Refusal{404, "no such command"};
  if (request.method != "POST") return Refusal{405, "commands are posted"};
  const auto origin = request.headers.find("origin");
  if (request.caller.empty() ||
      !bridge_allowed(request.page, origin == request.headers.end()
                                        ? std::nullopt
                                        : std::optional<std::string_view>(origin->second))) {
    return Refusal{403, "command " + *name + " is not allowed from this page"};
  }
  if (!request.body) return Refusal{400, "command " + *name + ": unreadable body"};

  Call call{*name, Json::object(), std::move(request.caller), std::nullopt};
  const auto type = request.headers.find("content-type");
  if (type != request.headers.end() && type->second.starts_with("application/json")) {
    auto args = json::parse_strict(*request.body);
    if (!args) return Refusal{400, "command " + *name + ": arguments are not JSON"};
    call.args = std::move(*args);
  } else {
    call.body = RawBody{std::move(*request.body), std::move(request.headers)};
  }
  return call;
}

}  // namespace lumeira::web
