#pragma once
// What the adhan asks of the platform's media stack: play one sound file, stop it, and hear
// how it ended. The platform layer implements it; the adhan state (adhan/adhan.hpp) decides
// when.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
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

}  // namespace lumeira::adhan
