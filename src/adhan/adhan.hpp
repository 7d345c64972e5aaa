#pragma once
// The adhan: what it plays, the one sound playing at most, and the playing flag whose every
// change the pages and the tray hear about.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "adhan/sound.hpp"

namespace lumeira::adhan {

/// The user's own sound: `own-adhan` with one of these extensions, looked for in this order,
/// in the `adhan` folder of the data folder.
inline constexpr std::string_view OWN_SOUND_FOLDER = "adhan";
inline constexpr std::string_view OWN_SOUND_NAME = "own-adhan";
inline constexpr std::array<std::string_view, 7> SOUND_EXTENSIONS = {"mp3", "m4a", "wav", "aac",
                                                                     "wma", "flac", "ogg"};

/// The sound the `adhan` setting chooses: the packaged recording for "madinah", the first own
/// file that exists for "file", and none for "off" (or anything else).
std::optional<std::filesystem::path> sound_source(
    std::string_view adhan, const std::optional<std::filesystem::path>& packaged,
    const std::optional<std::filesystem::path>& own_folder);

/// The first own file in `folder`, trying the extensions in their order.
std::optional<std::filesystem::path> own_sound(const std::filesystem::path& folder);

class Adhan {
 public:
  Adhan(Sound& sound, std::function<void(std::string_view)> log)
      : sound_(sound), log_(std::move(log)) {}
  ~Adhan();
  Adhan(const Adhan&) = delete;
  Adhan& operator=(const Adhan&) = delete;

  /// Called with the new value each time playing changes, exactly once per change.
  void set_on_change(std::function<void(bool playing)> on_change);
  void set_source(std::optional<std::filesystem::path> source);
  std::optional<std::filesystem::path> source() const;

  /// Stops what plays, then plays the source; with no source does nothing. None when it
  /// started (or had nothing to play), else the media stack's error.
  std::optional<std::string> play();
  /// Stops what plays; nothing happens when it is silent.
  void stop();
  bool playing() const { return playing_.load(); }

 private:
  void ended(std::uint64_t generation, const std::optional<SoundFailure>& failure);
  void set_playing(bool playing);

  Sound& sound_;
  std::function<void(std::string_view)> log_;
  std::atomic<bool> playing_{false};

  mutable std::mutex player_lock_;
  std::unique_ptr<Playback> playback_;
  // Raised by every play and stop: a sound's end is heard only while it is the latest.
  std::uint64_t generation_ = 0;
  std::uint64_t ended_generation_ = 0;

  mutable std::mutex on_change_lock_;
  std::function<void(bool)> on_change_;
  mutable std::mutex source_lock_;
  std::optional<std::filesystem::path> source_;
};

}  // namespace lumeira::adhan
