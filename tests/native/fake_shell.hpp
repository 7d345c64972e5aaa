#pragma once
// A shell without a display: records windows and events, and runs user-interface tasks
// when the test drains them.

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "web/shell.hpp"

namespace lumeira::testing {

class FakeShell : public app::Shell {
 public:
  struct Event {
    std::string name;
    std::string payload;
    std::optional<std::string> label;
  };

  std::vector<web::PageWindow> created;
  std::vector<std::string> presented;
  std::vector<std::string> open;  // labels of the windows that exist
  std::vector<Event> events;
  std::optional<int> exit_code;
  std::optional<std::string> refuse;  // an error for the next create_window

  std::optional<std::string> create_window(const web::PageWindow& design) override {
    if (refuse) return std::exchange(refuse, std::nullopt);
    if (std::count(open.begin(), open.end(), design.label))
      return "a window with this label exists";
    created.push_back(design);
    open.push_back(design.label);
    return std::nullopt;
  }
  bool present_window(const std::string& label) override {
    if (!std::count(open.begin(), open.end(), label)) return false;
    hidden.erase(std::remove(hidden.begin(), hidden.end(), label), hidden.end());
    presented.push_back(label);
    return true;
  }
  bool destroy_window(const std::string& label) override {
    const auto it = std::find(open.begin(), open.end(), label);
    if (it == open.end()) return false;
    open.erase(it);
    hidden.erase(std::remove(hidden.begin(), hidden.end(), label), hidden.end());
    return true;
  }
  std::vector<std::string> window_labels() const override { return open; }
  struct Placed {
    std::string label;
    std::int32_t x, y;
    double width, height;
  };
  std::vector<Placed> placed;
  std::optional<std::string> active;  // the label of the window with the focus
  bool place_window(const std::string& label, std::int32_t x, std::int32_t y, double width,
                    double height) override {
    if (!std::count(open.begin(), open.end(), label)) return false;
    placed.push_back({label, x, y, width, height});
    return true;
  }
  std::vector<std::string> hidden;  // windows that exist but are hidden
  bool hide_window(const std::string& label) override {
    if (!std::count(open.begin(), open.end(), label)) return false;
    if (!std::count(hidden.begin(), hidden.end(), label)) hidden.push_back(label);
    return true;
  }
  bool window_visible(const std::string& label) const override {
    return std::count(open.begin(), open.end(), label) > 0 &&
           std::count(hidden.begin(), hidden.end(), label) == 0;
  }
  bool window_active(const std::string& label) const override { return active == label; }
  void emit(std::string_view event, const std::string& payload,
            const std::optional<std::string>& label) override {
    std::lock_guard guard(lock_);
    events.push_back({std::string(event), payload, label});
  }
  void run_on_ui(std::function<void()> task) override {
    {
      std::lock_guard guard(lock_);
      tasks_.push_back(std::move(task));
    }
    wake_.notify_all();
  }
  /// Delayed tasks wait here until the test runs them.
  std::vector<std::function<void()>> later;
  void run_on_ui_after(std::chrono::milliseconds, std::function<void()> task) override {
    later.push_back(std::move(task));
  }
  void exit(int code) override { exit_code = code; }

  /// Runs queued user-interface tasks until `done` holds, waiting for more as needed; tasks
  /// queued after that stay queued.
  template <typename Done>
  void drain_until(Done done) {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock guard(lock_);
        if (done()) return;
        wake_.wait(guard, [&] { return !tasks_.empty(); });
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }
  void drain() {
    drain_until([this] { return tasks_.empty(); });
  }

 private:
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
};

}  // namespace lumeira::testing
