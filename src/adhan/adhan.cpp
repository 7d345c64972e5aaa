#include "adhan/adhan.hpp"

#include <system_error>
#include <variant>

namespace lumeira::adhan {

std::optional<std::filesystem::path> own_sound(const std::filesystem::path& folder) {
  for (const auto extension : SOUND_EXTENSIONS) {
    auto file = folder / (std::string(OWN_SOUND_NAME) + "." + std::string(extension));
    std::error_code ignored;
    if (std::filesystem::exists(file, ignored)) return file;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> sound_source(
    std::string_view adhan, const std::optional<std::filesystem::path>& packaged,
    const std::optional<std::filesystem::path>& own_folder) {
  if (adhan == "madinah") return packaged;
  if (adhan == "file" && own_folder) return own_sound(*own_folder);
  return std::nullopt;
}

Adhan::~Adhan() {
  std::unique_ptr<Playback> last;
  {
    std::lock_guard guard(player_lock_);
    last = std::move(playback_);
    ++generation_;
  }
}

void Adhan::set_on_change(std::function<void(bool)> on_change) {
  std::lock_guard guard(on_change_lock_);
  on_change_ = std::move(on_change);
}

void Adhan::set_source(std::optional<std::filesystem::path> source) {
  std::lock_guard guard(source_lock_);
  source_ = std::move(source);
}

std::optional<std::filesystem::path> Adhan::source() const {
  std::lock_guard guard(source_lock_);
  return source_;
}

std::optional<std::string> Adhan::play() {
  stop();
  const auto source = this->source();
  if (!source) return std::nullopt;
  std::uint64_t generation = 0;
  {
    std::lock_guard guard(player_lock_);
    generation = ++generation_;
  }
  auto started = sound_.play(*source, [this, generation](std::optional<SoundFailure> failure) {
    ended(generation, failure);
  });
  if (auto* error = std::get_if<std::string>(&started)) return *error;
  std::unique_ptr<Playback> overtaken;
  {
    std::lock_guard guard(player_lock_);
    // A stop or another play came in meanwhile: this sound is not the current one.
    if (generation != generation_) {
      overtaken = std::move(std::get<std::unique_ptr<Playback>>(started));
    } else {
      playback_ = std::move(std::get<std::unique_ptr<Playback>>(started));
      // It ended before it could even be kept: it is not playing.
      if (ended_generation_ == generation) return std::nullopt;
    }
  }
  if (!overtaken) set_playing(true);
  return std::nullopt;
}

void Adhan::stop() {
  std::unique_ptr<Playback> stopped;
  {
    std::lock_guard guard(player_lock_);
    stopped = std::move(playback_);
    ++generation_;
  }
  // Destroyed outside the lock: the media stack may still be reporting its end.
  stopped.reset();
  set_playing(false);
}

void Adhan::ended(std::uint64_t generation, const std::optional<SoundFailure>& failure) {
  if (failure) {
    log_("adhan failed: " + failure->kind + " " + failure->message + " [" +
         std::to_string(failure->code) + "]");
  }
  {
    std::lock_guard guard(player_lock_);
    if (generation != generation_) return;
    ended_generation_ = generation;  // the playback is kept until the next stop or play
  }
  set_playing(false);
}

// Held across the change and its announcement, so that the pages hear the changes in the
// order they happened.
void Adhan::set_playing(bool playing) {
  std::lock_guard guard(on_change_lock_);
  if (playing_.exchange(playing) == playing) return;
  if (on_change_) on_change_(playing);
}

}  // namespace lumeira::adhan
