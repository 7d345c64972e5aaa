// The adhan's sound on Media Foundation's media engine, through the adhan's own state: sounds
// that play to their end, files that cannot be played, a stop while playing, and a path with
// a space, '#' and Arabic letters. Under Wine the sound goes to ALSA's null device.

#include "platform/windows/sound.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "adhan/adhan.hpp"
#include "platform/windows/text.hpp"
#include "test_folder.hpp"

namespace lumeira {
namespace {

namespace fs = std::filesystem;
using platform::windows::MediaEngineSound;
using testing::TempFolder;

// Generous: a sound of a second or less, on a loaded machine under Wine.
constexpr auto END_WITHIN = std::chrono::seconds(30);

// The folder as the build saw it, on the test's drive (Wine's Z: under Wine).
fs::path test_sound(const char* name) { return fs::absolute(LUMEIRA_TEST_SOUNDS) / name; }

// A PCM WAV file of `seconds` of a square wave: 8,000 samples a second, 8 bits, mono.
std::string wav(double seconds) {
  const auto samples = static_cast<std::uint32_t>(seconds * 8000);
  std::string out;
  const auto put32 = [&out](std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
  };
  const auto put16 = [&out](std::uint16_t value) {
    out.push_back(static_cast<char>(value & 0xff));
    out.push_back(static_cast<char>(value >> 8));
  };
  out += "RIFF";
  put32(36 + samples);
  out += "WAVEfmt ";
  put32(16);
  put16(1);     // PCM
  put16(1);     // mono
  put32(8000);  // samples a second
  put32(8000);  // bytes a second
  put16(1);     // bytes a frame
  put16(8);     // bits a sample
  out += "data";
  put32(samples);
  for (std::uint32_t i = 0; i < samples; ++i) out.push_back(static_cast<char>((i / 10) % 2 ? 0xa0 : 0x60));
  return out;
}

// What the adhan's state tells the pages and the log, waited on as it arrives.
class Heard {
 public:
  explicit Heard(adhan::Sound& sound)
      : adhan_(sound, [this](std::string_view line) {
          std::lock_guard guard(lock_);
          log_.emplace_back(line);
          arrived_.notify_all();
        }) {
    adhan_.set_on_change([this](bool playing) {
      std::lock_guard guard(lock_);
      changes_.push_back(playing);
      arrived_.notify_all();
    });
  }

  adhan::Adhan& adhan() { return adhan_; }

  /// Waits until `count` changes of playing have been heard; false on time-out.
  bool wait_for_changes(std::size_t count) {
    std::unique_lock guard(lock_);
    return arrived_.wait_for(guard, END_WITHIN, [&] { return changes_.size() >= count; });
  }
  std::vector<bool> changes() {
    std::lock_guard guard(lock_);
    return changes_;
  }
  std::vector<std::string> log() {
    std::lock_guard guard(lock_);
    return log_;
  }

 private:
  std::mutex lock_;
  std::condition_variable arrived_;
  std::vector<bool> changes_;
  std::vector<std::string> log_;
  adhan::Adhan adhan_;  // last: it may report until it goes
};

// Each sound plays: playing goes true, then false at its end, with nothing logged.
TEST(MediaEngineSound, PlaysEachFormatToItsEnd) {
  TempFolder folder;
  const auto written = folder.path() / "tone.wav";
  testing::write_file(written, wav(0.5));
  // A space, '#' and Arabic letters: the address escapes the first two and keeps the letters.
  const auto named = folder.path() / fs::path(u8"أذان مكة #2") / fs::path(u8"أذان 1.mp3");
  fs::create_directories(named.parent_path());
  fs::copy_file(test_sound("tone.mp3"), named);

  for (const auto& file : {test_sound("tone.mp3"), test_sound("tone.ogg"), written, named}) {
    SCOPED_TRACE(platform::windows::narrow(file.wstring()));
    MediaEngineSound sound;
    Heard heard(sound);
    heard.adhan().set_source(file);
    EXPECT_EQ(heard.adhan().play(), std::nullopt);
    EXPECT_TRUE(heard.adhan().playing());
    ASSERT_TRUE(heard.wait_for_changes(2)) << "the sound never ended";
    EXPECT_EQ(heard.changes(), (std::vector<bool>{true, false}));
    EXPECT_FALSE(heard.adhan().playing());
    EXPECT_TRUE(heard.log().empty()) << heard.log().front();
  }
}

// A file that is not there, or holds no sound: the play starts, then the engine's failure is
// logged in the adhan's words and playing returns to false.
TEST(MediaEngineSound, ReportsFilesItCannotPlay) {
  TempFolder folder;
  std::string noise;
  for (int i = 0; i < 4096; ++i) noise.push_back(static_cast<char>((i * 7919 + 13) % 251));
  testing::write_file(folder.path() / "noise.mp3", noise);
  testing::write_file(folder.path() / "empty.ogg", "");

  const std::regex failure_line(R"(adhan failed: [A-Za-z]+ .+ \[-?[0-9]+\])");
  for (const char* name : {"missing.mp3", "noise.mp3", "empty.ogg"}) {
    SCOPED_TRACE(name);
    MediaEngineSound sound;
    Heard heard(sound);
    heard.adhan().set_source(folder.path() / name);
    EXPECT_EQ(heard.adhan().play(), std::nullopt);
    ASSERT_TRUE(heard.wait_for_changes(2)) << "no failure was reported";
    EXPECT_EQ(heard.changes(), (std::vector<bool>{true, false}));
    const auto log = heard.log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(std::regex_match(log[0], failure_line)) << log[0];
    std::cout << name << ": " << log[0] << "\n";
  }
}

// A stopped sound reports nothing more: the sound played after it ends while the first, which
// would have gone on for a minute, has said nothing.
TEST(MediaEngineSound, StoppedSoundIsNeverReported) {
  TempFolder folder;
  const auto long_sound = folder.path() / "long.wav";
  testing::write_file(long_sound, wav(60));
  MediaEngineSound sound;

  std::mutex lock;
  std::condition_variable arrived;
  std::vector<std::string> ended;
  const auto recorder = [&](std::string name) {
    return [&, name](std::optional<adhan::SoundFailure> failure) {
      std::lock_guard guard(lock);
      ended.push_back(name + (failure ? " failed: " + failure->message : ""));
      arrived.notify_all();
    };
  };
  auto first = sound.play(long_sound, recorder("long"));
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<adhan::Playback>>(first));
  std::get<std::unique_ptr<adhan::Playback>>(first).reset();

  auto second = sound.play(test_sound("tone.ogg"), recorder("short"));
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<adhan::Playback>>(second));
  std::unique_lock guard(lock);
  ASSERT_TRUE(arrived.wait_for(guard, END_WITHIN, [&] { return !ended.empty(); }));
  EXPECT_EQ(ended, (std::vector<std::string>{"short"}));
}

// Through the adhan's state: a stop while playing is heard once, and a stop in silence not at
// all; playing again restarts (false, then true).
TEST(MediaEngineSound, StopAndReplayAreHeardOnce) {
  TempFolder folder;
  const auto long_sound = folder.path() / "long.wav";
  testing::write_file(long_sound, wav(60));
  MediaEngineSound sound;
  Heard heard(sound);
  heard.adhan().set_source(long_sound);
  ASSERT_EQ(heard.adhan().play(), std::nullopt);
  ASSERT_EQ(heard.adhan().play(), std::nullopt);
  heard.adhan().stop();
  heard.adhan().stop();
  EXPECT_EQ(heard.changes(), (std::vector<bool>{true, false, true, false}));
  EXPECT_FALSE(heard.adhan().playing());
  // A short sound played to its end afterwards is heard as ever. (It also keeps the process
  // alive while the stopped engines finish shutting down: Wine 8 crashes in its teardown when
  // a process ends just after a media engine's shutdown.)
  const auto short_sound = folder.path() / "short.wav";
  testing::write_file(short_sound, wav(1));
  heard.adhan().set_source(short_sound);
  ASSERT_EQ(heard.adhan().play(), std::nullopt);
  ASSERT_TRUE(heard.wait_for_changes(6));
  EXPECT_EQ(heard.changes(), (std::vector<bool>{true, false, true, false, true, false}));
  EXPECT_TRUE(heard.log().empty());
}

TEST(MediaEngineSound, RefusesARelativePath) {
  MediaEngineSound sound;
  auto started = sound.play("adhan.mp3", [](std::optional<adhan::SoundFailure>) {
    ADD_FAILURE() << "a sound that never started ended";
  });
  ASSERT_TRUE(std::holds_alternative<std::string>(started));
  EXPECT_EQ(std::get<std::string>(started), "not an absolute path: adhan.mp3");
}

// The engine's error kinds by the media player's names; the message is the system's for the
// HRESULT, or the kind's own when the system has none; the code is the HRESULT, signed.
TEST(MediaEngineSound, FailureWords) {
  using platform::windows::failure_kind;
  using platform::windows::sound_failure;
  EXPECT_EQ(failure_kind(1), "Aborted");
  EXPECT_EQ(failure_kind(2), "NetworkError");
  EXPECT_EQ(failure_kind(3), "DecodingError");
  EXPECT_EQ(failure_kind(4), "SourceNotSupported");
  EXPECT_EQ(failure_kind(0), "Unknown");
  EXPECT_EQ(failure_kind(5), "Unknown");

  const auto missing = sound_failure(4, static_cast<long>(0x80070002));
  EXPECT_EQ(missing.kind, "SourceNotSupported");
  // The system's own words, as the log's other error texts give them, without the code.
  EXPECT_EQ(missing.message + " (0x80070002)", platform::windows::error_text(0x80070002, true));
  EXPECT_EQ(missing.code, -2147024894);

  // A code no message table knows.
  const auto odd = sound_failure(3, static_cast<long>(0xA0001234));
  EXPECT_EQ(odd.message, "The sound could not be decoded.");
  EXPECT_EQ(odd.code, static_cast<std::int32_t>(0xA0001234));
}

}  // namespace
}  // namespace lumeira
