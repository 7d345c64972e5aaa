// Round trip of a command from a page: a page of the real shell calls app_config and
// settings_get 1,000 times each, one after another, timed in the page in batches of 10
// (the page's clock has whole-millisecond resolution). Prints the median and the 90th
// percentile of the time per call. Needs a display (tools/bench/shell.mjs
// gives it one).

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/app.hpp"
#include "log/log.hpp"
#include "page_script.hpp"
#include "platform/linux/gtk_shell.hpp"

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "shell_bench needs a display\n");
    return 1;
  }
  const auto folder =
      std::filesystem::temp_directory_path() / ("lumeira-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  lumeira::log::set_folder(folder);
  {
    lumeira::platform::GtkShell shell(folder);
    lumeira::app::App app{shell, folder};
    lumeira::app::WorkerPool pool(2);
    lumeira::app::register_core_commands(app);
    shell.set_dispatch(
        [&](lumeira::app::Call call, std::function<void(lumeira::app::Answer)> reply) {
          lumeira::app::dispatch(
              app.commands, pool, std::move(call), std::move(reply),
              [&shell](std::function<void()> task) { shell.run_on_ui(std::move(task)); });
        });
    lumeira::app::run_startup(app, {});  // opens the welcome window on this first start
    WebKitWebView* view = shell.view("welcome");
    while (webkit_web_view_is_loading(view)) g_main_context_iteration(nullptr, TRUE);
    for (const char* command : {"app_config", "settings_get"}) {
      // The page's clock is coarsened to whole milliseconds: time batches of 10 calls.
      const std::string script = std::string(R"(
        const { invoke } = await import('./bridge.js');
        for (let i = 0; i < 50; i++) await invoke(')") +
                                 command + R"(');  // warm up
        const perCall = [];
        for (let batch = 0; batch < 100; batch++) {
          const t0 = performance.now();
          for (let i = 0; i < 10; i++) await invoke(')" +
                                 command + R"(');
          perCall.push((performance.now() - t0) / 10);
        }
        perCall.sort((a, b) => a - b);
        return `${perCall[50].toFixed(3)} ${perCall[90].toFixed(3)}`;)";
      const auto figures = lumeira::testing::call_in_page(view, script, 600'000);
      double median = 0, p90 = 0;
      if (std::sscanf(figures.c_str(), "%lf %lf", &median, &p90) != 2) {
        std::fprintf(stderr, "%s: %s\n", command, figures.c_str());
        return 1;
      }
      std::printf("%-48s %.3f ms median, %.3f ms 90th percentile (1000 calls, batches of 10)\n",
                  (std::string("command round trip from a page: ") + command).c_str(), median, p90);
    }
  }
  std::filesystem::remove_all(folder);
  return 0;
}
