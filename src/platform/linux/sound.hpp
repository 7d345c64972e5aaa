#pragma once
// The adhan's sound on Linux: one GStreamer playbin per playback, sound only.
//
// A playback's bus is watched from the default GLib main context, which the user-interface
// thread runs: `ended` is called there, never on a GStreamer streaming thread, so whoever
// hears it may stop or start a sound at once (setting a pipeline to NULL from one of its own
// streaming threads would deadlock). GStreamer is initialised on the first play, so that a
// process that never sounds an adhan does not carry it (about 1.7 MiB of the idle process,
// measured). That first play takes about 25 ms more, or about 0.7 s when GStreamer must
// rebuild its plugin registry (the first run after plugins were installed or updated).

#include <filesystem>
#include <optional>
#include <string>

#include "adhan/sound.hpp"

namespace lumeira::platform {

/// The file's address for the media stack: a file:// URI with every byte that needs it
/// escaped (spaces, '#', '%', non-ASCII letters); none when the path is not absolute.
std::optional<std::string> file_uri(const std::filesystem::path& file);

/// The sink named by LUMEIRA_AUDIO_SINK (a GStreamer bin description such as
/// "fakesink sync=true"), when the variable is set and not empty.
std::optional<std::string> audio_sink_from_environment();

class GstSound final : public adhan::Sound {
 public:
  /// `sink`: a GStreamer bin description for playbin's audio sink, made anew for each
  /// playback; none for playbin's own choice (the desktop's sound server).
  explicit GstSound(std::optional<std::string> sink = std::nullopt);

  /// Destroying the playback stops it and sets its pipeline to NULL. It waits for an `ended`
  /// call already under way on another thread, so that nothing is reported once it returns:
  /// do not destroy a playback while holding a lock that `ended` takes.
  std::variant<std::unique_ptr<adhan::Playback>, std::string> play(
      const std::filesystem::path& file, Ended ended) override;

 private:
  std::optional<std::string> sink_;
};

}  // namespace lumeira::platform
