/*
 * Keeps the desktop's own wallpaper showing the sky. On a GLib timer it snapshots every sky window
 * and composes either one spanned picture or one picture per monitor. A writer thread encodes
 * these as PNG files, and a PictureSetter hands them over on the UI thread. Before the first
 * hand-over it records the user's own picture settings in a file; restore puts them back and
 * deletes our pictures. A generation counter, bumped by each change to the skies or the desktop,
 * makes stale rounds drop out. busy_ allows one round at a time, and refused_ stops all work until
 * restore.
 */
#include "platform/linux/desktop_picture.hpp"

#include <gdk/gdk.h>
#include <glib.h>
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "system/files.hpp"

namespace lumeira::platform {

namespace {

using Clock = std::chrono::steady_clock;

// A damaged record is set aside under this name: the user's picture settings it may still
// hold are not thrown away.
constexpr char DAMAGED_SUFFIX[] = ".damaged";
// Size limit passed to read_small_file both when recording and when restoring the picture record.
constexpr std::size_t RECORD_MAX_BYTES = 256 * 1024;

// Deleter so a SurfacePtr releases its cairo reference when it goes out of scope.
struct SurfaceFree {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceFree>;

// FNV-1a over the pixels: equal pictures are not handed over twice.
std::size_t pixel_hash(cairo_surface_t* surface, std::size_t seed) {
  // Flushed first so that any pending drawing reaches the memory read below.
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const int height = cairo_image_surface_get_height(surface);
  // Seeding with the previous monitor's hash chains the monitors, so the same pictures in another
  // order give another value.
  std::uint64_t hash = 1469598103934665603ull ^ seed;
  // A surface without data hashes to the seeded start value alone.
  if (data == nullptr) return static_cast<std::size_t>(hash);
  // Eight bytes a step (a stride is a multiple of four, so a last word may be half): a
  // monitor's eight megabytes in a few milliseconds on the user-interface thread.
  const std::size_t bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
  std::size_t i = 0;
  // Each whole 8-byte word is one FNV step. A 1920 × 1080 RGB24 surface has a stride of 7680,
  // which gives 7680 × 1080 / 8 = 1,036,800 steps and no tail.
  for (; i + sizeof(std::uint64_t) <= bytes; i += sizeof(std::uint64_t)) {
    std::uint64_t word;
    std::memcpy(&word, data + i, sizeof word);
    hash ^= word;
    hash *= 1099511628211ull;
  }
  // Any leftover bytes, fewer than eight, are folded in one at a time.
  for (; i < bytes; ++i) {
    hash ^= data[i];
    hash *= 1099511628211ull;
  }
  return static_cast<std::size_t>(hash);
}

// The page's picture at the monitor's size in physical pixels: the picture itself when it
// already is, else scaled into a new one.
SurfacePtr at_size(cairo_surface_t* picture, int width, int height) {
  double sx = 1;
  double sy = 1;
  cairo_surface_get_device_scale(picture, &sx, &sy);
  const int w = cairo_image_surface_get_width(picture);
  const int h = cairo_image_surface_get_height(picture);
  const auto format = cairo_image_surface_get_format(picture);
  // The picture is reused only when it has no device scale, exactly the asked size and a format
  // write_png accepts. The extra reference leaves the caller's own reference untouched.
  if (sx == 1 && sy == 1 && w == width && h == height &&
      (format == CAIRO_FORMAT_RGB24 || format == CAIRO_FORMAT_ARGB32)) {
    return SurfacePtr(cairo_surface_reference(picture));
  }
  // Otherwise a new RGB24 surface of the asked size is created, and the picture is painted onto
  // its zeroed pixels, scaled to fit.
  SurfacePtr out(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
  cairo_t* cr = cairo_create(out.get());
  // A zero-sized picture skips the scale, which would otherwise divide by zero.
  if (w > 0 && h > 0) {
    // The scale divides by the picture's logical size. A 3840-wide picture with device scale 2 is
    // 1920 logical pixels wide, so for a 1920-wide monitor the x scale is 1920 / (3840 / 2) = 1.
    cairo_scale(cr, static_cast<double>(width) / (w / sx), static_cast<double>(height) / (h / sy));
  }
  cairo_set_source_surface(cr, picture, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  return out;
}

// libpng reports a failure by jumping back to the setjmp in encode_png, its message kept here.
struct PngFailure {
  char message[256] = "the PNG writer failed";
};

void png_failed(png_structp png, png_const_charp message) {
  auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
  // The message is copied with a bound, so a long libpng message is cut to fit the buffer.
  // png_longjmp then returns control to the setjmp in encode_png.
  std::snprintf(failure->message, sizeof failure->message, "%s", message);
  png_longjmp(png, 1);
}

// Warnings are dropped; only errors end a write.
void png_warned(png_structp, png_const_charp) {}

// The surface's rows as an RGB PNG, read straight from cairo's 32-bit pixels (libpng drops
// the unused byte and orders the colours). Each row filtered by its left neighbour and
// deflated at zlib's level 2: about 30 ms and 340 KB for a 1920 × 1080 sky, half the time
// of libpng's own choice of filters for a smaller file, on a writer that runs each minute.
// Nothing here may own a destructor: a failure leaves through longjmp.
const char* encode_png(cairo_surface_t* surface, FILE* out, PngFailure& failure) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, png_failed, png_warned);
  // Both early failures happen before setjmp is armed, so they return plainly; the second one
  // frees the write struct itself.
  if (png == nullptr) return "no memory for the PNG writer";
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return "no memory for the PNG writer";
  }
  // A libpng error lands here with png_failed's message stored. The structures are freed and the
  // message returned, and the caller still closes the file.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return failure.message;
  }
  cairo_surface_flush(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* rows = cairo_image_surface_get_data(surface);
  png_init_io(png, out);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_compression_level(png, 2);
  png_write_info(png, info);
  // cairo's RGB24 and ARGB32 are a native 32-bit 0xAARRGGBB.
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  png_set_bgr(png);
  // On little-endian machines the bytes in memory are B, G, R, unused. png_set_bgr reorders them
  // to R, G, B, and the filler after them is the fourth byte that libpng drops.
  png_set_filler(png, 0, PNG_FILLER_AFTER);
#else
  // On big-endian machines the unused byte comes first in memory, so the filler is declared before
  // the colours.
  png_set_filler(png, 0, PNG_FILLER_BEFORE);
#endif
  // Each row starts stride bytes after the previous one, which may be more than width × 4; libpng
  // reads only the width it was given.
  for (int y = 0; y < height; ++y) png_write_row(png, rows + static_cast<std::ptrdiff_t>(y) * stride);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Null means success; any other value is the failure's text.
  return nullptr;
}

// Written beside its final name and renamed over it, so a desktop never reads half a file.
std::optional<std::string> write_png(cairo_surface_t* surface, const std::filesystem::path& file) {
  // The .part file is removed on every failure path, so no half-written file is left beside the
  // real one.
  const auto part = std::filesystem::path(file.string() + ".part");
  const auto fail = [&](const std::string& why) -> std::optional<std::string> {
    std::error_code ignored;
    std::filesystem::remove(part, ignored);
    return file.filename().string() + " not written: " + why;
  };
  // An ARGB32 page picture is written without its alpha byte: its premultiplied colours are
  // the page laid on black, as they would be when painted into an RGB24 picture.
  const auto format = cairo_image_surface_get_format(surface);
  // Only image surfaces in these two formats have the 32-bit layout that encode_png reads.
  if (cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
      (format != CAIRO_FORMAT_RGB24 && format != CAIRO_FORMAT_ARGB32)) {
    return fail("the picture is not an RGB image");
  }
  FILE* out = std::fopen(part.c_str(), "wb");
  if (out == nullptr) return fail(std::strerror(errno));
  PngFailure failure;
  const char* problem = encode_png(surface, out, failure);
  std::string why = problem != nullptr ? problem : "";
  // The first problem wins: an encoder message is kept over a later flush or close error, and the
  // file is closed in every case.
  if (std::fflush(out) != 0 && why.empty()) why = std::strerror(errno);
  if (std::fclose(out) != 0 && why.empty()) why = std::strerror(errno);
  if (!why.empty()) return fail(why);
  std::error_code error;
  // The rename replaces the old file in one step, so a reader sees either the old picture or the
  // new one.
  std::filesystem::rename(part, file, error);
  if (error) return fail(error.message());
  return std::nullopt;
}

// Records go through the same .part-then-rename path as the pictures; a failed write returns its
// error's message.
std::optional<std::string> write_record(const std::filesystem::path& file,
                                        const wallpaper::PictureRecord& record) {
  const auto part = std::filesystem::path(file.string() + ".part");
  if (const auto error = system::write_private_file(part, wallpaper::record_text(record))) {
    return error.message();
  }
  std::error_code error;
  std::filesystem::rename(part, file, error);
  if (error) return error.message();
  return std::nullopt;
}

}  // namespace

// One snapshot round: the generation it started in, how many snapshots are still awaited, and the
// pictures received so far by label. Every callback shares it, so it lives until the last one
// returns.
struct DesktopPicture::Round {
  std::uint64_t generation = 0;
  std::size_t waiting = 0;
  std::map<std::string, SurfacePtr> pictures;
};

DesktopPicture::DesktopPicture(Seams seams) : seams_(std::move(seams)) {
  // The period is raised to at least 1 ms, so the timer never gets a zero or negative period.
  const auto period = static_cast<guint>(std::max<long long>(1, seams_.tick.count()));
  timer_ = g_timeout_add(
      period,
      [](gpointer data) -> gboolean {
        // The callback always asks to continue; only the destructor's g_source_remove stops it.
        static_cast<DesktopPicture*>(data)->tick();
        return G_SOURCE_CONTINUE;
      },
      this);
}

DesktopPicture::~DesktopPicture() {
  *alive_ = false;
  if (timer_ != 0) g_source_remove(timer_);
  // Joined last, so the writer thread never outlives the members it reads.
  if (writer_.joinable()) writer_.join();
}

std::filesystem::path DesktopPicture::record_file() const {
  return *seams_.folder / wallpaper::PICTURE_RECORD_FILE;
}

void DesktopPicture::say_once(const std::string& text) {
  // Repeats of the last message are dropped. hand_over clears last_said_ after a success, so a
  // later failure is logged again.
  if (text == last_said_) return;
  last_said_ = text;
  if (seams_.log) seams_.log(text);
}

void DesktopPicture::set_desktop(wallpaper::PictureDesktop desktop) {
  if (desktop == desktop_) return;
  desktop_ = desktop;
  // A new desktop invalidates any round in flight through the generation and forgets the last
  // hash, so the next picture is handed over even if it is unchanged.
  ++generation_;
  last_hash_.reset();
  clock_.event_pending = true;
}

void DesktopPicture::add(const std::string& label, std::size_t index,
                         const wallpaper::ScreenInfo& screen, std::string output) {
  // Its added time is now, so tick waits first_delay before the first picture that includes it.
  skies_[label] = Sky{index, screen, std::move(output), Clock::now(), true, false};
  ++generation_;
  clock_.event_pending = true;
}

void DesktopPicture::remove(const std::string& label) {
  // Removing an unknown label changes nothing, so the generation moves only on a real removal.
  if (skies_.erase(label) > 0) ++generation_;
}

void DesktopPicture::set_shown(const std::string& label, bool shown) {
  const auto found = skies_.find(label);
  if (found == skies_.end() || found->second.shown == shown) return;
  found->second.shown = shown;
  // Only showing (and, below, resuming) marks an event pending; hiding or pausing leaves the
  // timing alone.
  if (shown) clock_.event_pending = true;
}

void DesktopPicture::set_paused(const std::string& label, bool paused) {
  const auto found = skies_.find(label);
  if (found == skies_.end() || found->second.paused == paused) return;
  found->second.paused = paused;
  if (!paused) clock_.event_pending = true;
}

PictureSetter* DesktopPicture::setter_for(wallpaper::PictureDesktop desktop) {
  // operator[] makes an empty slot on first use. If make_setter is missing or returns null, null
  // is returned here and creation is tried again on the next call.
  auto& setter = setters_[desktop];
  if (!setter && seams_.make_setter) setter = seams_.make_setter(desktop);
  return setter.get();
}

void DesktopPicture::tick() {
  // Nothing happens when there is no desktop to set, no sky, a round still running, or a refusal;
  // a refusal lasts until restore.
  if (desktop_ == wallpaper::PictureDesktop::none || skies_.empty() || busy_ || refused_) return;
  if (!seams_.folder) {
    say_once("desktop picture: no data folder to keep the pictures in");
    return;
  }
  const auto now = Clock::now();
  // Every sky hidden or paused: nothing is drawn, so nothing is handed over.
  const bool any_live = std::any_of(skies_.begin(), skies_.end(), [](const auto& entry) {
    return entry.second.shown && !entry.second.paused;
  });
  if (!any_live) return;
  for (const auto& [label, sky] : skies_) {
    if (!sky.shown) return;  // switched off: the rules hide every sky together
    // A single hidden sky, or one added less than first_delay ago, holds back the whole round.
    if (now - sky.added < seams_.first_delay) return;
  }
  // The seam's interval overrides the desktop's own interval when it is set.
  const auto interval = seams_.interval.value_or(wallpaper::picture_interval(desktop_));
  if (!wallpaper::picture_due(clock_, now, interval)) return;
  // After a round found the picture unchanged, later rounds wait unchanged_wait unless an event is
  // pending. With a 5-minute wait, for example, a tick 2 minutes after an unchanged round returns
  // here.
  if (!clock_.event_pending && last_unchanged_ && now - *last_unchanged_ < seams_.unchanged_wait) {
    return;
  }

  auto round = std::make_shared<Round>();
  round->generation = generation_;
  // waiting counts every sky, and compose runs once the last snapshot callback has arrived.
  round->waiting = skies_.size();
  busy_ = true;
  take(round);
}

void DesktopPicture::take(std::shared_ptr<Round> round) {
  std::vector<std::string> labels;
  for (const auto& [label, sky] : skies_) labels.push_back(label);
  for (const auto& label : labels) {
    // Each callback holds the round and the alive flag. A null picture is stored too, and compose
    // reports it; when the owner is gone, the picture is freed here.
    seams_.snapshot(label, [this, alive = alive_, round, label](cairo_surface_t* picture) {
      if (!*alive) {
        if (picture) cairo_surface_destroy(picture);
        return;
      }
      round->pictures[label] = SurfacePtr(picture);
      // Whichever callback arrives last starts the compose, in whatever order they come.
      if (--round->waiting == 0) compose(round);
    });
  }
}

void DesktopPicture::compose(std::shared_ptr<Round> round) {
  // A round that started before a sky or desktop change is dropped without writing anything.
  if (round->generation != generation_) {
    busy_ = false;
    return;
  }
  PictureOrder order;
  order.layout = wallpaper::picture_layout(desktop_, skies_.size());
  order.monitor_count = skies_.size();
  std::vector<std::pair<std::filesystem::path, SurfacePtr>> files;
  std::size_t hash = 0;
  // second selects one of two file names; hand_over flips second_name_ after each success, so
  // consecutive hand-overs use different names.
  const bool second = !second_name_;

  if (order.layout == wallpaper::PictureLayout::spanned) {
    // The spanned picture is the bounding box of all screens. Screens at (0,0) 1920 × 1080 and
    // (1920,0) 1280 × 1024 give 3200 × 1080, and the area no screen covers is left black.
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (const auto& [label, sky] : skies_) {
      left = std::min(left, sky.screen.x);
      top = std::min(top, sky.screen.y);
      right = std::max(right, sky.screen.x + static_cast<int>(sky.screen.width));
      bottom = std::max(bottom, sky.screen.y + static_cast<int>(sky.screen.height));
    }
    SurfacePtr whole(cairo_image_surface_create(CAIRO_FORMAT_RGB24, right - left, bottom - top));
    cairo_t* cr = cairo_create(whole.get());
    for (const auto& [label, sky] : skies_) {
      cairo_surface_t* picture = round->pictures[label].get();
      // A null entry means that sky's snapshot failed. The whole round is abandoned and busy_
      // cleared for the next tick.
      if (!picture) {
        cairo_destroy(cr);
        busy_ = false;
        say_once("desktop picture: sky " + std::to_string(sky.index) + " could not be pictured");
        return;
      }
      const auto sized = at_size(picture, static_cast<int>(sky.screen.width),
                                 static_cast<int>(sky.screen.height));
      // Each screen is placed at its offset from the bounding box's top-left corner.
      cairo_set_source_surface(cr, sized.get(), sky.screen.x - left, sky.screen.y - top);
      cairo_paint(cr);
    }
    cairo_destroy(cr);
    hash = pixel_hash(whole.get(), 0);
    order.spanned = *seams_.folder / wallpaper::picture_file_name("all", second);
    files.emplace_back(order.spanned, std::move(whole));
  } else {
    std::vector<const std::pair<const std::string, Sky>*> ordered;
    for (const auto& entry : skies_) ordered.push_back(&entry);
    // Skies are sorted by index, so the chained hash and the order's monitor list do not depend on
    // label order.
    std::sort(ordered.begin(), ordered.end(),
              [](auto* a, auto* b) { return a->second.index < b->second.index; });
    for (const auto* entry : ordered) {
      const auto& [label, sky] = *entry;
      cairo_surface_t* picture = round->pictures[label].get();
      if (!picture) {
        busy_ = false;
        say_once("desktop picture: sky " + std::to_string(sky.index) + " could not be pictured");
        return;
      }
      auto sized = at_size(picture, static_cast<int>(sky.screen.width),
                           static_cast<int>(sky.screen.height));
      hash = pixel_hash(sized.get(), hash);
      // A sky without an output name is named by its index.
      const std::string name = sky.output.empty() ? std::to_string(sky.index) : sky.output;
      MonitorPicture monitor{sky.output,
                             sky.screen.x,
                             sky.screen.y,
                             static_cast<int>(sky.screen.width),
                             static_cast<int>(sky.screen.height),
                             *seams_.folder / wallpaper::picture_file_name(name, second)};
      files.emplace_back(monitor.file, std::move(sized));
      order.monitors.push_back(std::move(monitor));
    }
  }
  // Identical pixels with no pending event end the round here without writing any file, and the
  // unchanged_wait in tick starts.
  if (last_hash_ && *last_hash_ == hash && !clock_.event_pending) {
    last_unchanged_ = Clock::now();
    busy_ = false;
    return;
  }

  // The encoding takes a tenth of a second or more per monitor: off the user-interface
  // thread.
  if (writer_.joinable()) writer_.join();
  const auto generation = round->generation;
  // The thread owns the surfaces and the order. It frees each surface once written and stops
  // writing after the first error. It then sends the outcome to the UI thread, where hand_over
  // runs only if this object still exists.
  writer_ = std::thread([this, alive = alive_, generation, hash, order = std::move(order),
                         files = std::move(files)]() mutable {
    std::optional<std::string> error;
    for (auto& [file, surface] : files) {
      if (!error) error = write_png(surface.get(), file);
      surface.reset();
    }
    seams_.run_on_ui([this, alive, generation, hash, order = std::move(order), error]() mutable {
      if (*alive) hand_over(generation, std::move(order), hash, std::move(error));
    });
  });
}

// Makes sure the user's own settings are recorded before ours are first set. An existing record
// file is taken as it is; otherwise the setter's current settings are read and written. Every
// failure sets refused_, which stops tick until restore.
bool DesktopPicture::ensure_record() {
  if (record_) return true;
  const auto file = record_file();
  const auto found = system::read_small_file(file, RECORD_MAX_BYTES);
  if (found.kind == system::SmallFile::Kind::text) {
    // Left by a run that ended without putting the picture back: it still holds the user's
    // own picture, while the desktop may show one of ours.
    std::string why;
    if (auto record = wallpaper::read_picture_record(found.text, why)) {
      record_ = std::move(*record);
      return true;
    }
    std::error_code ignored;
    // The damaged file is moved aside, so a later restore finds no record and leaves the desktop
    // alone.
    std::filesystem::rename(file, file.string() + DAMAGED_SUFFIX, ignored);
    seams_.log("desktop picture: the record of the desktop's own picture is damaged (" + why +
               "); it is kept as " + file.filename().string() + DAMAGED_SUFFIX +
               " and the desktop's picture is left as it is");
    refused_ = true;
    return false;
  }
  if (found.kind == system::SmallFile::Kind::unusable) {
    seams_.log("desktop picture: the record of the desktop's own picture cannot be read (" +
               found.problem + "); the desktop's picture is left as it is");
    refused_ = true;
    return false;
  }
  // The setter is consulted only when no record exists, so an older record wins over whatever the
  // desktop shows now.
  PictureSetter* setter = setter_for(desktop_);
  if (!setter) {
    seams_.log("desktop picture: no way to set " + std::string(wallpaper::desktop_word(desktop_)) +
               "'s picture");
    refused_ = true;
    return false;
  }
  // locked gives a reason when the settings cannot be changed, and any reason refuses.
  if (const auto locked = setter->locked()) {
    seams_.log("desktop picture: " + *locked + "; the desktop's picture is left as it is");
    refused_ = true;
    return false;
  }
  std::string why;
  auto values = setter->read(why);
  if (!values) {
    seams_.log("desktop picture: " + std::string(wallpaper::desktop_word(desktop_)) +
               "'s picture settings cannot be read (" + why + "); the desktop's picture is " +
               "left as it is");
    refused_ = true;
    return false;
  }
  wallpaper::PictureRecord record{desktop_, std::move(*values)};
  if (const auto error = write_record(file, record)) {
    seams_.log("desktop picture: the desktop's own picture cannot be recorded (" + *error +
               "); the desktop's picture is left as it is");
    refused_ = true;
    return false;
  }
  seams_.log("desktop picture: " + std::string(wallpaper::desktop_word(desktop_)) +
             "'s own picture recorded in " + file.filename().string());
  record_ = std::move(record);
  return true;
}

void DesktopPicture::hand_over(std::uint64_t generation, PictureOrder order, std::size_t hash,
                               std::optional<std::string> write_error) {
  // busy_ is cleared first, so every return below frees the next tick.
  busy_ = false;
  // A round overtaken by a change, or arriving after a refusal, is dropped.
  if (generation != generation_ || refused_) return;
  if (write_error) {
    // A write failure is logged once and retried on a later tick, since refused_ stays false.
    say_once("desktop picture: " + *write_error);
    return;
  }
  if (!ensure_record()) return;
  PictureSetter* setter = setter_for(desktop_);
  if (!setter) return;

  // A picture of the user's own, set while ours was shown, is theirs now: it becomes the
  // record, and the sky goes off rather than covering it a minute later.
  if (shown_once_ || record_->desktop == desktop_) {
    std::string why;
    // A failed read skips this check, and the picture is shown anyway.
    if (auto now = setter->read(why)) {
      const auto named_now = setter->files_named(*now);
      // The file names set now are compared with those recorded. The new settings replace the
      // record in memory even if writing them to the file fails.
      if (wallpaper::user_set_picture(named_now, setter->files_named(record_->values))) {
        record_ = wallpaper::PictureRecord{desktop_, *now};
        if (const auto error = write_record(record_file(), *record_)) {
          seams_.log("desktop picture: the user's new picture cannot be recorded: " + *error);
        }
        std::string shown;
        // The last named file that is not ours goes into the log; the name stays empty when every
        // file is ours.
        for (const auto& file : named_now) {
          if (!wallpaper::is_our_picture(file)) shown = file;
        }
        seams_.log("desktop picture: the user set a picture of their own (" + shown +
                   "); it stays, and the sky is switched off");
        // refused_ stops all further rounds until restore, and user_picture lets the owner switch
        // the sky off.
        refused_ = true;
        if (seams_.user_picture) seams_.user_picture();
        return;
      }
    }
  }

  // A setter failure is logged once and retried on a later tick, with all state kept.
  if (const auto error = setter->show(order)) {
    say_once("desktop picture: " + std::string(wallpaper::desktop_word(desktop_)) +
             " did not take the picture: " + *error);
    return;
  }
  if (!shown_once_) {
    seams_.log("desktop picture: the sky is " + std::string(wallpaper::desktop_word(desktop_)) +
               "'s picture now");
  }
  shown_once_ = true;
  // These change only after a success: the name flips, and the hash and change time are kept, so
  // the next unchanged round can be skipped.
  second_name_ = !second_name_;
  last_hash_ = hash;
  clock_.last_change = Clock::now();
  clock_.event_pending = false;
  // Clearing last_said_ lets the same failure be logged again after a success.
  last_said_.clear();
}

// Puts the user's own picture back and resets every flag so that tick may start over later. The
// generation bump drops any round in flight.
void DesktopPicture::restore() {
  ++generation_;
  busy_ = false;
  shown_once_ = false;
  last_hash_.reset();
  clock_.event_pending = true;
  refused_ = false;
  if (!seams_.folder) return;
  const auto file = record_file();
  // Without a record in memory the file is read. A missing file leaves nothing to put back; an
  // unusable or damaged one leaves the desktop as it is.
  if (!record_) {
    const auto found = system::read_small_file(file, RECORD_MAX_BYTES);
    if (found.kind == system::SmallFile::Kind::missing) return;
    std::string why;
    auto record = found.kind == system::SmallFile::Kind::text
                      ? wallpaper::read_picture_record(found.text, why)
                      : std::nullopt;
    if (!record) {
      // why is empty when the file itself was unusable, so the read problem is logged instead.
      seams_.log("desktop picture: the record of the desktop's own picture is damaged (" +
                 (why.empty() ? found.problem : why) + "); the desktop's picture is left as it is");
      return;
    }
    record_ = std::move(*record);
  }
  // The setter is the one for the recorded desktop, which may differ from the current one.
  PictureSetter* setter = setter_for(record_->desktop);
  if (!setter) {
    seams_.log("desktop picture: no way to put back " +
               std::string(wallpaper::desktop_word(record_->desktop)) + "'s picture");
    return;
  }
  if (const auto error = setter->restore(record_->values)) {
    // The record stays for the next try (the next run at the latest).
    seams_.log("desktop picture: " + std::string(wallpaper::desktop_word(record_->desktop)) +
               "'s own picture not fully put back: " + *error);
    return;
  }
  std::error_code ignored;
  // The record is deleted only after a full restore.
  std::filesystem::remove(file, ignored);
  // Nothing shows our pictures any more: they leave the data folder with the record.
  for (std::filesystem::directory_iterator it(*seams_.folder, ignored), end; !ignored && it != end;
       it.increment(ignored)) {
    const auto name = it->path().filename().string();
    // A leftover .part file is judged by the name it would have had, so half-written pictures are
    // removed too.
    const auto picture = name.ends_with(".part") ? name.substr(0, name.size() - 5) : name;
    if (wallpaper::is_our_picture(picture)) std::filesystem::remove(it->path(), ignored);
  }
  ignored.clear();
  seams_.log("desktop picture: " + std::string(wallpaper::desktop_word(record_->desktop)) +
             "'s own picture put back");
  // Dropping the record makes the next ensure_record read the desktop's settings afresh.
  record_.reset();
}

}  // namespace lumeira::platform
