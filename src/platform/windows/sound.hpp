#pragma once
// The adhan's sound on Windows: one Media Foundation media engine per playback, sound only,
// given the file's address (adhan::windows_file_address).
//
// Media Foundation is started, and the process's multithreaded apartment is held, on the
// first play, for the rest of the process: a play may come from any thread (the prayer clock,
// a command), whether or not it joined COM. The engine reports its end and its failures on
// Media Foundation's own threads; `ended` is called there, once per playback.

#include <filesystem>
#include <memory>
#include <string>
#include <variant>

#include "adhan/sound.hpp"

namespace lumeira::platform::windows {

/// The kind of a media engine failure (its MF_MEDIA_ENGINE_ERR value) by the media player's
/// names for it: "Aborted", "NetworkError", "DecodingError", "SourceNotSupported", else
/// "Unknown".
std::string failure_kind(unsigned short error);

/// The failure the engine reports as its error kind and HRESULT: the kind's name, the
/// system's message for the HRESULT (or the kind's own description when the system has
/// none), and the HRESULT as a signed number.
adhan::SoundFailure sound_failure(unsigned short error, long hresult);

class MediaEngineSound final : public adhan::Sound {
 public:
  /// Destroying the playback pauses and shuts its engine down. It waits for an `ended` call
  /// already under way on another thread, so that nothing is reported once it returns: do
  /// not destroy a playback while holding a lock that `ended` takes.
  std::variant<std::unique_ptr<adhan::Playback>, std::string> play(
      const std::filesystem::path& file, Ended ended) override;
};

}  // namespace lumeira::platform::windows
