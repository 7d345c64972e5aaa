// Start at log-in and the position, as the Settings and welcome pages ask for them. Both
// wait on the system (files, a location service that may show a permission prompt), so
// the commands run on the worker threads.

#include <string>
#include <variant>

#include "app/app.hpp"
#include "log/log.hpp"

namespace lumeira::app {
namespace {

bool packaged(const App& app) { return app.state && app.state->facts.packaged; }

Json state_json(const std::optional<system::StartupState>& state) {
  if (!state) return Json(nullptr);
  return Json(std::string(system::state_name(*state)));
}

std::string state_text(const std::optional<system::StartupState>& state) {
  return state ? std::string(system::state_name(*state)) : "unknown";
}

}  // namespace

void register_startup_commands(App& app) {
  CommandTable& t = app.commands;
  t.add("startup_get", Mode::async, [&app](const Call&) {
    return state_json(system::autostart_state(app.autostart_folders(), packaged(app)));
  });
  t.add("startup_set", Mode::async, [&app](const Call& c) {
    const bool on = arg_bool(c, "on");
    const auto state = system::set_autostart(app.autostart_folders(), packaged(app), on,
                                             [](std::string_view text) { log::line(text); });
    log::line(std::string("start at log-in: ") + (on ? "on" : "off") + ", reads " +
              state_text(state));
    return state_json(state);
  });
  // Only failures are logged: a position says where the user is.
  t.add("locate", Mode::async, [&app](const Call&) {
    const system::Located located =
        app.locator ? app.locator->locate()
                    : system::Located(std::string("there is no location service here"));
    if (const auto* error = std::get_if<std::string>(&located)) {
      log::line("locate failed: " + *error);
      throw CommandError{*error};
    }
    const auto& position = std::get<system::Position>(located);
    return Json{{"latitude", position.latitude}, {"longitude", position.longitude}};
  });
}

}  // namespace lumeira::app
