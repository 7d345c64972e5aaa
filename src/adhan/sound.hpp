#pragma once
// What the adhan asks of the platform's media stack: play one sound file, stop it, and hear
// how it ended. The platform layer implements it; the adhan state (adhan/adhan.hpp) decides
// when.

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>

namespace lumeira::adhan {

/// Why a sound stopped before its end: the kind of error, its message and a numeric code,
/// as the media stack reports them ("adhan failed: <kind> <message> [<code>]").
struct SoundFailure {
  std::string kind;
  std::string message;
  std::int64_t code = 0;
};

/// One sound playing. Destroying it stops it; after that it reports nothing more.
class Playback {
 public:
  virtual ~Playback() = default;
};

class Sound {
 public:
  virtual ~Sound() = default;
  /// Called once when a sound that started ends by itself: with none at its end, with the
  /// failure when the media stack gives up on it (a missing or undecodable file). May be
  /// called on any thread; never after its playback is destroyed.
  using Ended = std::function<void(std::optional<SoundFailure>)>;
  /// Starts playing `file` (an absolute path). The playback, or the error text when it
  /// cannot even start (no media support, no such address).
  virtual std::variant<std::unique_ptr<Playback>, std::string> play(
      const std::filesystem::path& file, Ended ended) = 0;
};

/// A playback's `Ended`, shared by the playback and the media stack's thread that reports:
/// the one who takes it first has it. The stack reports through `end`, at most once; the
/// playback `withdraw`s it as it goes, and waits for a report under way on another thread to
/// finish, so that nothing is reported after the playback is gone.
class EndReport {
 public:
  explicit EndReport(Sound::Ended ended) : ended_(std::move(ended)) {}

  /// Reports how the sound ended, unless it was reported already (an error and then its
  /// end) or the playback went.
  void end(std::optional<SoundFailure> failure) {
    Sound::Ended taken;
    {
      std::lock_guard guard(lock_);
      if (!ended_) return;
      taken = std::exchange(ended_, nullptr);
      reporter_ = std::this_thread::get_id();
    }
    taken(std::move(failure));
    {
      std::lock_guard guard(lock_);
      reporter_ = {};
    }
    quiet_.notify_all();
  }

  /// Nothing is reported from now on. A report under way on another thread finishes first;
  /// one under way on this thread is the caller itself.
  void withdraw() {
    Sound::Ended dropped;
    std::unique_lock guard(lock_);
    dropped = std::exchange(ended_, nullptr);
    quiet_.wait(guard, [this] {
      return reporter_ == std::thread::id{} || reporter_ == std::this_thread::get_id();
    });
    guard.unlock();
  }

 private:
  std::mutex lock_;
  std::condition_variable quiet_;
  Sound::Ended ended_;
  std::thread::id reporter_;
};

}  // namespace lumeira::adhan
