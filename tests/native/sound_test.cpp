// The adhan's sound on GStreamer, into a fakesink that keeps real time (no sound card): how a
// sound ends, how it fails, that a stopped sound says nothing more, and file names that need
// escaping.

#include "platform/linux/sound.hpp"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <random>
#include <thread>

#include "main_loop.hpp"
#include "platform/linux/glib_ptr.hpp"
#include "test_folder.hpp"

namespace {

namespace fs = std::filesystem;
using lumeira::adhan::Playback;
using lumeira::adhan::SoundFailure;
using lumeira::platform::GstSound;
using lumeira::testing::spin_until;
using lumeira::testing::TempFolder;
using lumeira::testing::write_file;

constexpr const char* REAL_TIME = "fakesink sync=true";

// A folder and file name with a space, '#', '%' and Arabic letters.
constexpr const char* AWKWARD_FOLDER = "أصوات #1";
constexpr const char* AWKWARD_NAME = "أذان 100% #فجر.wav";

// A 16-bit mono PCM WAV file of `ms` milliseconds of a quiet 440 Hz tone.
std::string wav(int ms) {
  constexpr std::uint32_t RATE = 8000;
  const std::uint32_t samples = RATE * static_cast<std::uint32_t>(ms) / 1000;
  const std::uint32_t data_bytes = samples * 2;
  std::string out;
  const auto u32 = [&out](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  const auto u16 = [&out](std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
  };
  out += "RIFF";
  u32(36 + data_bytes);
  out += "WAVEfmt ";
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(RATE);
  u32(RATE * 2);
  u16(2);
  u16(16);
  out += "data";
  u32(data_bytes);
  for (std::uint32_t i = 0; i < samples; ++i) {
    const double phase = 2 * G_PI * 440 * i / RATE;
    u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(3000 * std::sin(phase))));
  }
  return out;
}

// What `ended` reported, from whichever thread.
struct Heard {
  std::mutex lock;
  int calls = 0;
  std::optional<SoundFailure> failure;
  std::thread::id thread;
  gint64 at_us = 0;  // monotonic

  lumeira::adhan::Sound::Ended ended() {
    return [this](std::optional<SoundFailure> f) {
      std::lock_guard guard(lock);
      ++calls;
      failure = std::move(f);
      thread = std::this_thread::get_id();
      at_us = g_get_monotonic_time();
    };
  }
  int count() {
    std::lock_guard guard(lock);
    return calls;
  }
};

std::unique_ptr<Playback> start(GstSound& sound, const fs::path& file, Heard& heard) {
  auto started = sound.play(file, heard.ended());
  if (auto* error = std::get_if<std::string>(&started)) {
    ADD_FAILURE() << "play(" << file << ") failed: " << *error;
    return nullptr;
  }
  return std::move(std::get<std::unique_ptr<Playback>>(started));
}

TEST(SoundUri, EscapesWhatAFileNameMayHold) {
  const fs::path file = fs::path("/tmp") / AWKWARD_FOLDER / AWKWARD_NAME;
  const auto uri = lumeira::platform::file_uri(file);
  ASSERT_TRUE(uri);
  EXPECT_EQ(*uri,
            "file:///tmp/%D8%A3%D8%B5%D9%88%D8%A7%D8%AA%20%231/"
            "%D8%A3%D8%B0%D8%A7%D9%86%20100%25%20%23%D9%81%D8%AC%D8%B1.wav");
  lumeira::platform::CharPtr back(g_filename_from_uri(uri->c_str(), nullptr, nullptr));
  ASSERT_TRUE(back);
  EXPECT_EQ(fs::path(back.get()), file);

  EXPECT_FALSE(lumeira::platform::file_uri("adhan/adhan.ogg"));
}

// A one-second sound under a name that needs escaping is heard to its end, about a second
// later, on the thread that runs the main loop.
TEST(Sound, PlaysToItsEndInRealTime) {
  TempFolder folder;
  const fs::path file = folder.path() / AWKWARD_FOLDER / AWKWARD_NAME;
  fs::create_directories(file.parent_path());
  write_file(file, wav(1000));

  GstSound sound(REAL_TIME);
  Heard heard;
  const gint64 started = g_get_monotonic_time();
  auto playback = start(sound, file, heard);
  ASSERT_TRUE(playback);
  ASSERT_TRUE(spin_until([&] { return heard.count() > 0; }));
  std::lock_guard guard(heard.lock);
  EXPECT_EQ(heard.calls, 1);
  EXPECT_FALSE(heard.failure) << heard.failure->kind << " " << heard.failure->message;
  EXPECT_EQ(heard.thread, std::this_thread::get_id());
  const auto took_ms = (heard.at_us - started) / 1000;
  EXPECT_GE(took_ms, 950);
  EXPECT_LT(took_ms, 4000);
}

// What cannot be played is reported through `ended` with the media stack's words; nothing
// blocks meanwhile.
TEST(Sound, ReportsWhatCannotBePlayed) {
  TempFolder folder;
  std::string noise(64 * 1024, '\0');
  std::mt19937 random(7);
  for (char& c : noise) c = static_cast<char>(random());
  write_file(folder.path() / "noise.ogg", noise);
  write_file(folder.path() / "empty.ogg", "");
  const std::string truncated = wav(1000).substr(0, 30);
  write_file(folder.path() / "header only.wav", truncated);

  struct Case {
    const char* name;
    GQuark domain;
    int code;
    const char* message;
  };
  const Case cases[] = {
      {"missing.ogg", GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_NOT_FOUND, "Resource not found."},
      {"noise.ogg", GST_STREAM_ERROR, GST_STREAM_ERROR_TYPE_NOT_FOUND,
       "Could not determine type of stream."},
      {"empty.ogg", GST_STREAM_ERROR, GST_STREAM_ERROR_TYPE_NOT_FOUND, "Stream contains no data."},
  };
  GstSound sound(REAL_TIME);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Heard heard;
    auto playback = start(sound, folder.path() / c.name, heard);
    ASSERT_TRUE(playback);
    ASSERT_TRUE(spin_until([&] { return heard.count() > 0; }, 10'000));
    std::lock_guard guard(heard.lock);
    ASSERT_TRUE(heard.failure);
    EXPECT_EQ(heard.failure->kind, g_quark_to_string(c.domain));
    EXPECT_EQ(heard.failure->code, c.code);
    EXPECT_EQ(heard.failure->message, c.message);
  }

  // A WAV header with no samples after it: a failure or an end, but an answer.
  Heard heard;
  auto playback = start(sound, folder.path() / "header only.wav", heard);
  ASSERT_TRUE(playback);
  EXPECT_TRUE(spin_until([&] { return heard.count() > 0; }, 10'000));
}

TEST(Sound, SaysWhyItCannotStart) {
  Heard heard;
  const auto relative = GstSound(REAL_TIME).play("adhan/adhan.ogg", heard.ended());
  ASSERT_TRUE(std::holds_alternative<std::string>(relative));
  EXPECT_EQ(std::get<std::string>(relative), "not an absolute path: adhan/adhan.ogg");

  TempFolder folder;
  write_file(folder.path() / "a.wav", wav(100));
  const auto no_sink = GstSound("no-such-sink").play(folder.path() / "a.wav", heard.ended());
  ASSERT_TRUE(std::holds_alternative<std::string>(no_sink));
  EXPECT_NE(std::get<std::string>(no_sink).find("audio sink \"no-such-sink\""), std::string::npos)
      << std::get<std::string>(no_sink);
  EXPECT_FALSE(spin_until([&] { return heard.count() > 0; }, 300));
}

// The end of a short sound waits in the bus's queue while the main loop is busy elsewhere;
// the playback goes before the loop gets to it: nothing is reported.
TEST(Sound, SaysNothingOnceDestroyed) {
  TempFolder folder;
  write_file(folder.path() / "short.wav", wav(100));
  write_file(folder.path() / "long.wav", wav(1500));
  GstSound sound(REAL_TIME);

  Heard queued;
  auto playback = start(sound, folder.path() / "short.wav", queued);
  ASSERT_TRUE(playback);
  // Not spinning the loop on purpose: the sound ends meanwhile on GStreamer's threads.
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  playback.reset();

  Heard stopped;
  playback = start(sound, folder.path() / "long.wav", stopped);
  ASSERT_TRUE(playback);
  spin_until([] { return false; }, 300);
  playback.reset();

  // Long enough for both to have ended had they played on.
  Heard witness;
  auto after = start(sound, folder.path() / "long.wav", witness);
  ASSERT_TRUE(after);
  ASSERT_TRUE(spin_until([&] { return witness.count() > 0; }));
  EXPECT_EQ(queued.count(), 0);
  EXPECT_EQ(stopped.count(), 0);
}

// Playbacks destroyed on another thread while the main loop may be reporting their end: once
// the destruction returns, `ended` is never called.
TEST(Sound, NothingAfterDestructionOnAnotherThread) {
  TempFolder folder;
  write_file(folder.path() / "blip.wav", wav(60));
  GstSound sound(REAL_TIME);

  struct Round {
    std::atomic<bool> destroyed{false};
    std::atomic<bool> late{false};
  };
  constexpr int ROUNDS = 12;
  std::vector<std::unique_ptr<Round>> rounds;
  for (int i = 0; i < ROUNDS; ++i) rounds.push_back(std::make_unique<Round>());
  std::atomic<bool> done{false};
  std::thread player([&] {
    std::mt19937 random(11);
    for (auto& round : rounds) {
      Round* r = round.get();
      auto started = sound.play(folder.path() / "blip.wav", [r](std::optional<SoundFailure>) {
        // A report that takes a while, so that destructions meet it under way.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        if (r->destroyed) r->late = true;
      });
      std::this_thread::sleep_for(std::chrono::milliseconds(40 + random() % 60));
      if (auto* playback = std::get_if<std::unique_ptr<Playback>>(&started)) {
        playback->reset();
      } else {
        ADD_FAILURE() << std::get<std::string>(started);
      }
      r->destroyed = true;
    }
    done = true;
  });
  spin_until([&] { return done.load(); }, 30'000);
  player.join();
  // Whatever was still queued has its chance.
  spin_until([] { return false; }, 200);
  for (int i = 0; i < ROUNDS; ++i) EXPECT_FALSE(rounds[i]->late) << "round " << i;
}

// The recording the build puts beside the executable decodes to its end (as fast as it
// can, not in real time).
TEST(Sound, PackagedRecordingDecodes) {
  const fs::path recording = fs::path(LUMEIRA_BUILD_DIR) / "adhan" / "adhan.ogg";
  ASSERT_TRUE(fs::exists(recording)) << recording << " is missing: tools/setup.sh fetches it";
  EXPECT_GT(fs::file_size(recording), 100'000u);
  GstSound sound("fakesink sync=false");
  Heard heard;
  auto playback = start(sound, recording, heard);
  ASSERT_TRUE(playback);
  ASSERT_TRUE(spin_until([&] { return heard.count() > 0; }, 60'000));
  std::lock_guard guard(heard.lock);
  EXPECT_FALSE(heard.failure) << heard.failure->kind << " " << heard.failure->message;
}

}  // namespace
