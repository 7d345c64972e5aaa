#pragma once
// A media stack and a notifier without a desktop: they record what they are asked and let
// the test end a sound the way the media stack would.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "adhan/notifier.hpp"
#include "adhan/sound.hpp"

namespace lumeira::testing {

class FakeSound : public adhan::Sound {
 public:
  struct Live {
    std::filesystem::path file;
    Ended ended;
    bool stopped = false;
    bool ended_by_itself = false;
  };
  class FakePlayback : public adhan::Playback {
   public:
    FakePlayback(std::shared_ptr<Live> live, std::function<void()> on_stop)
        : live_(std::move(live)), on_stop_(std::move(on_stop)) {}
    ~FakePlayback() override {
      live_->stopped = true;
      if (on_stop_) on_stop_();
    }

   private:
    std::shared_ptr<Live> live_;
    std::function<void()> on_stop_;
  };

  std::vector<std::shared_ptr<Live>> played;
  std::optional<std::string> refuse;  // the error of the next play
  std::function<void()> on_stop;      // told when a sound is stopped before its end

  std::variant<std::unique_ptr<adhan::Playback>, std::string> play(
      const std::filesystem::path& file, Ended ended) override {
    std::lock_guard guard(lock_);
    if (refuse) return std::exchange(refuse, std::nullopt).value();
    auto live = std::make_shared<Live>(Live{file, std::move(ended)});
    played.push_back(live);
    return std::make_unique<FakePlayback>(live, [this, live] {
      if (!live->ended_by_itself && on_stop) on_stop();
    });
  }

  /// Ends the last sound as the media stack would: by itself, or with a failure.
  void end_last(std::optional<adhan::SoundFailure> failure = std::nullopt) {
    std::shared_ptr<Live> live;
    {
      std::lock_guard guard(lock_);
      live = played.back();
    }
    if (live->stopped) return;
    live->ended_by_itself = true;
    live->ended(std::move(failure));
  }
  std::size_t sounding() const {
    std::lock_guard guard(lock_);
    std::size_t n = 0;
    for (const auto& l : played) n += l->stopped ? 0 : 1;
    return n;
  }

 private:
  mutable std::mutex lock_;
};

class FakeNotifier : public adhan::Notifier {
 public:
  std::vector<std::vector<adhan::Notification>> schedules;
  std::optional<std::string> refuse;
  std::optional<bool> allowed_answer = true;
  int stopped = 0;
  std::function<void()> on_replace;

  Scheduled replace(const std::vector<adhan::Notification>& notifications) override {
    std::lock_guard guard(lock_);
    if (on_replace) on_replace();
    if (refuse) return {0, refuse};
    schedules.push_back(notifications);
    return {notifications.size(), std::nullopt};
  }
  std::optional<bool> allowed() override { return allowed_answer; }
  std::string_view failure_hint() const override { return "no service?"; }
  void adhan_stopped() override { ++stopped; }

 private:
  std::mutex lock_;
};

}  // namespace lumeira::testing
