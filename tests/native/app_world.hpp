#pragma once
// The whole application for an end-to-end test: the real session under a virtual X server,
// the real start-up, and a private session bus (no service folders, so only what the test
// starts is on it), with the adhan played in real time into GStreamer's fakesink.
//
// One world per test program run: GTK opens one display per process, so each test runs in
// a process of its own, as CTest runs them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/app.hpp"
#include "display.hpp"
#include "launch.hpp"
#include "log/log.hpp"
#include "main_loop.hpp"
#include "mock_notifications.hpp"
#include "platform/linux/gtk_shell.hpp"
#include "platform/platform.hpp"
#include "test_folder.hpp"

namespace lumeira::testing {

struct AppWorld {
  struct Options {
    /// settings.json as the application finds it at start.
    std::string settings = R"({"onboarded": true})";
    /// Run once the bus is up, before the application starts: the services the test wants
    /// there. Answers why they could not start, or empty.
    std::function<std::string()> on_bus;
    /// Run after the session is wired and before start-up: the hooks the test leaves out.
    std::function<void(app::App&)> adjust;
  };

  VirtualDisplay display;
  TempFolder folder;
  /// The private session bus, and python3-dbusmock's notification daemon on it when a test
  /// starts it.
  MockNotifications bus;
  std::unique_ptr<platform::Session> session;
  std::unique_ptr<app::App> app;
  std::unique_ptr<app::WorkerPool> pool;
  /// Why the world could not be made.
  std::string why_not;

  bool start(int& argc, char**& argv, const Options& options) {
    if (why_not = unusable(); !why_not.empty()) return false;
    bus.start_bus(folder.path());
    if (bus.address().empty()) {
      why_not = "the private session bus did not start";
      return false;
    }
    // The session bus of the whole process, before anything asks for it.
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    setenv("LUMEIRA_AUDIO_SINK", "fakesink sync=true", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    if (options.on_bus) {
      if (why_not = options.on_bus(); !why_not.empty()) return false;
    }

    const auto data = data_folder();
    std::filesystem::create_directories(data);
    write_file(data / "settings.json", options.settings);
    log::set_folder(data);
    session = platform::open_session(argc, argv, data, why_not);
    if (!session) return false;
    app = std::make_unique<app::App>(session->shell(), data);
    pool = std::make_unique<app::WorkerPool>(2);
    // The packaged adhan recording lies in the build folder.
    app->resource_folder = std::filesystem::path(LUMEIRA_BUILD_DIR);
    connect_session(*app, *session, *pool);
    if (options.adjust) options.adjust(*app);
    app::run_startup(*app, {});
    return true;
  }

  void end() {
    if (app && app->state) app::stop_adhan(*app);
    if (session) {
      auto& gtk = shell();
      for (const auto& label : gtk.window_labels()) gtk.destroy_window(label);
      spin_until([] { return true; }, 100);
    }
    app.reset();
    pool.reset();
    log::set_folder(std::nullopt);
  }

  platform::GtkShell& shell() const { return dynamic_cast<platform::GtkShell&>(session->shell()); }
  std::filesystem::path data_folder() const { return folder.path() / "data"; }
  std::string log() const { return read_file(data_folder() / "lumeira.log"); }
};

}  // namespace lumeira::testing
