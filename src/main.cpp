// Lumeira's process entry: the crash handler, the one-instance rule, the platform's session
// with the application's command table and start-up steps, then the event loop until Quit.
// The platform layer is the one the build chose; the application knows none.

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include "app/app.hpp"
#include "launch.hpp"
#include "log/crash.hpp"
#include "log/log.hpp"
#include "platform/platform.hpp"
#include "system/data_folder.hpp"
#include "system/facts.hpp"

namespace {

using namespace lumeira;

// Threads the async commands run on.
constexpr std::size_t ASYNC_WORKERS = 2;

// A later launch: hands its activation arguments to the running instance, saying what it
// left out. True when this process should end now, with `code`.
bool handed_to_running_instance(const platform::InstanceClaim& claim,
                                const std::vector<std::string>& args, int& code) {
  using Outcome = platform::InstanceClaim::Outcome;
  if (claim.outcome != Outcome::handed_over && claim.outcome != Outcome::unanswered) return false;
  const auto others = std::count_if(args.begin(), args.end(), [](const std::string& a) {
    return app::activation_arguments({a}).empty();
  });
  if (others > 0) {
    log::line("second launch: " + std::to_string(others) +
              (others == 1 ? " argument" : " arguments") +
              " not handed over; only lumeira:stop and lumeira:open reach the running instance");
  }
  if (claim.outcome == Outcome::unanswered) {
    // Another instance runs but is stuck: open nothing beside it.
    log::line("second launch not handed over: " + claim.error);
    code = 1;
  } else {
    code = 0;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const auto folder = system::data_folder();
  log::set_folder(folder);
  crash::install();
  const std::vector<std::string> args(argv + 1, argv + argc);

  auto claim = platform::claim_instance(folder, app::activation_arguments(args));
  if (int code = 0; handed_to_running_instance(claim, args, code)) return code;
  for (const auto& note : claim.notes) log::line("single instance: " + note);
  if (claim.outcome == platform::InstanceClaim::Outcome::failed) {
    // Better two instances than none: go on alone and say why.
    log::line("single instance not kept: " + claim.error);
  }

  std::string no_session;
  auto session = platform::open_session(argc, argv, folder, no_session);
  if (!session) {
    const std::string failure = "Lumeira could not start: " + no_session;
    platform::show_start_failure(failure);
    crash::fail(failure);
  }

  app::App app{session->shell(), folder};
  app::WorkerPool pool(ASYNC_WORKERS);
  // The application's own resources (the packaged recording): beside the executable in the
  // build tree, in share/lumeira where it is installed.
  app.resource_folder = system::resource_folder();
  connect_session(app, *session, pool);

  app.shell.run_on_ui([&] {
    app::run_startup(app, args);
    if (claim.instance) {
      claim.instance->listen([&app](std::vector<std::string> later) {
        app.shell.run_on_ui([&app, later = std::move(later)] { app::second_launch(app, later); });
      });
    }
  });
  const int code = session->run();
  // No later launch is taken from here on, and the windows the session still holds are
  // closed without asking the application, which ends first. The workers finish what they
  // hold before the application they work for.
  claim.instance.reset();
  session->set_exit_request({});
  return code;
}
