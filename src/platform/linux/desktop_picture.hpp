#pragma once
// The sky as the desktop's own picture: the sky pages drawn in off-screen windows, a picture
// taken of each when one is due, written as PNG files in the data folder, and handed to the
// desktop through its own settings. The user's own picture settings are recorded in the data
// folder before the first change and written back whenever the sky goes away (switched off,
// hidden by the pause rules, Quit), and by the next run after a crash.
//
// Lives on the user-interface thread; only the PNG encoding runs on a thread of its own.

#include <cairo.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/linux/picture_setters.hpp"
#include "wallpaper/picture.hpp"
#include "wallpaper/place.hpp"

namespace lumeira::platform {

class DesktopPicture {
 public:
  /// A picture of a sky page, or null when none could be taken; on the user-interface thread.
  using Snapshot = std::function<void(const std::string& label,
                                      std::function<void(cairo_surface_t* picture)> done)>;

  struct Seams {
    std::function<void(std::string_view)> log;
    /// The data folder: the pictures and the record live there. None: no pictures.
    std::optional<std::filesystem::path> folder;
    /// Queues a task for the user-interface thread, from any thread.
    std::function<void(std::function<void()>)> run_on_ui;
    Snapshot snapshot;
    std::function<std::unique_ptr<PictureSetter>(wallpaper::PictureDesktop)> make_setter;
    /// The user set a picture of their own while the sky was the picture: the sky goes off.
    std::function<void()> user_picture;
    /// Between a new page and its first picture (its fonts, scenery and first paint).
    std::chrono::milliseconds first_delay{3000};
    /// How often to look whether a picture is due.
    std::chrono::milliseconds tick{5000};
    /// Overrides the desktop's own pace (tests).
    std::optional<std::chrono::seconds> interval;
    /// After a picture found unchanged, the next look waits this long.
    std::chrono::milliseconds unchanged_wait{15'000};
  };

  explicit DesktopPicture(Seams seams);
  ~DesktopPicture();
  DesktopPicture(const DesktopPicture&) = delete;
  DesktopPicture& operator=(const DesktopPicture&) = delete;

  /// The desktop whose picture the sky is now; none while the sky is in the desktop layer.
  void set_desktop(wallpaper::PictureDesktop desktop);
  wallpaper::PictureDesktop desktop() const { return desktop_; }

  /// A sky page drawing off screen for the `index`th monitor (output name, physical pixels).
  void add(const std::string& label, std::size_t index, const wallpaper::ScreenInfo& screen,
           std::string output);
  void remove(const std::string& label);
  /// Hidden on purpose (the sky off) or shown again.
  void set_shown(const std::string& label, bool shown);
  /// Paused (covered, asleep): a paused sky is not rendered.
  void set_paused(const std::string& label, bool paused);
  bool knows(const std::string& label) const { return skies_.contains(label); }
  bool shown(const std::string& label) const {
    const auto found = skies_.find(label);
    return found != skies_.end() && found->second.shown;
  }
  /// Something worth showing at once happened (a prayer, sunrise, sunset).
  void event() { clock_.event_pending = true; }

  /// Writes the recorded picture settings back and forgets the record. Safe to call with no
  /// record (nothing happens).
  void restore();

  /// One look whether a picture is due (the timer calls it; tests too).
  void tick();

 private:
  struct Sky {
    std::size_t index = 0;
    wallpaper::ScreenInfo screen;
    std::string output;
    std::chrono::steady_clock::time_point added;
    bool shown = true;
    bool paused = false;
  };
  struct Round;
  void take(std::shared_ptr<Round> round);
  void compose(std::shared_ptr<Round> round);
  void hand_over(std::uint64_t generation, PictureOrder order, std::size_t hash,
                 std::optional<std::string> write_error);
  bool ensure_record();
  PictureSetter* setter_for(wallpaper::PictureDesktop desktop);
  void say_once(const std::string& text);
  std::filesystem::path record_file() const;

  Seams seams_;
  wallpaper::PictureDesktop desktop_ = wallpaper::PictureDesktop::none;
  std::map<std::string, Sky> skies_;
  wallpaper::PictureClock clock_;
  std::optional<std::chrono::steady_clock::time_point> last_unchanged_;
  std::optional<std::size_t> last_hash_;
  std::map<wallpaper::PictureDesktop, std::unique_ptr<PictureSetter>> setters_;
  std::optional<wallpaper::PictureRecord> record_;
  /// The record could not be trusted or made: the desktop is left as it is for this run.
  bool refused_ = false;
  bool shown_once_ = false;
  bool second_name_ = false;
  bool busy_ = false;
  /// Raised by restore and by every change of the skies: a round begun before is dropped.
  std::uint64_t generation_ = 0;
  std::string last_said_;
  std::thread writer_;
  unsigned timer_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lumeira::platform
