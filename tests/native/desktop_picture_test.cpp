// The sky as the desktop's picture, with a stand-in desktop: the user's picture recorded once
// before the first change and put back exactly, pictures handed over only when their pixels
// change, a picture of the user's own taken as theirs, and a damaged record or a locked
// setting leaving the desktop as it was.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include <cairo.h>

#include "main_loop.hpp"
#include "platform/linux/desktop_picture.hpp"
#include "system/files.hpp"
#include "test_folder.hpp"

namespace lumeira::platform {
namespace {

using lumeira::testing::read_file;
using lumeira::testing::spin_until;
using lumeira::testing::TempFolder;
using wallpaper::PictureDesktop;
using wallpaper::PictureValues;

// A desktop keeping its picture in one setting, "picture", as a quoted path.
struct FakeDesktop {
  PictureValues values{{"picture", "'/home/u/Pictures/dunes.jpg'"}, {"options", std::nullopt}};
  std::vector<PictureOrder> shown;
  std::vector<PictureValues> restored;
  std::optional<std::string> locked;
  int reads = 0;
};

class FakeSetter : public PictureSetter {
 public:
  explicit FakeSetter(FakeDesktop& desktop) : desktop_(desktop) {}
  std::optional<PictureValues> read(std::string&) override {
    ++desktop_.reads;
    return desktop_.values;
  }
  std::optional<std::string> locked() override { return desktop_.locked; }
  std::optional<std::string> show(const PictureOrder& order) override {
    desktop_.shown.push_back(order);
    const auto file = order.layout == wallpaper::PictureLayout::spanned
                          ? order.spanned
                          : order.monitors.at(0).file;
    desktop_.values["picture"] = "'" + file.string() + "'";
    desktop_.values["options"] = "'zoom'";
    return std::nullopt;
  }
  std::optional<std::string> restore(const PictureValues& values) override {
    desktop_.restored.push_back(values);
    desktop_.values = values;
    return std::nullopt;
  }
  std::vector<std::string> files_named(const PictureValues& values) const override {
    const auto found = values.find("picture");
    if (found == values.end() || !found->second) return {};
    return {found->second->substr(1, found->second->size() - 2)};
  }

 private:
  FakeDesktop& desktop_;
};

struct PngSize {
  int width = 0;
  int height = 0;
  std::uint32_t centre = 0;  // 0xRRGGBB of the middle pixel
};

PngSize png_size(const std::filesystem::path& file) {
  cairo_surface_t* png = cairo_image_surface_create_from_png(file.c_str());
  PngSize size{cairo_image_surface_get_width(png), cairo_image_surface_get_height(png)};
  if (cairo_surface_status(png) == CAIRO_STATUS_SUCCESS && size.width > 0) {
    const auto* row = cairo_image_surface_get_data(png) +
                      static_cast<std::ptrdiff_t>(size.height / 2) * cairo_image_surface_get_stride(png);
    size.centre = reinterpret_cast<const std::uint32_t*>(row)[size.width / 2] & 0xffffffu;
  }
  cairo_surface_destroy(png);
  return size;
}

class DesktopPictureTest : public ::testing::Test {
 protected:
  std::unique_ptr<DesktopPicture> make(PictureDesktop which = PictureDesktop::gnome) {
    DesktopPicture::Seams seams;
    seams.log = [this](std::string_view text) { said.emplace_back(text); };
    seams.folder = folder.path();
    seams.run_on_ui = [](std::function<void()> task) {
      auto* held = new std::function<void()>(std::move(task));
      g_idle_add(
          [](gpointer data) -> gboolean {
            std::unique_ptr<std::function<void()>> run(static_cast<std::function<void()>*>(data));
            (*run)();
            return G_SOURCE_REMOVE;
          },
          held);
    };
    seams.snapshot = [this](const std::string&, std::function<void(cairo_surface_t*)> done) {
      ++snapshots;
      // By default a page drawn at half the monitor's size, as with a scale factor of 2.
      cairo_surface_t* page = cairo_image_surface_create(page_format, page_width, page_height);
      cairo_t* cr = cairo_create(page);
      cairo_set_source_rgb(cr, shade, 0.2, 0.4);
      cairo_paint(cr);
      cairo_destroy(cr);
      done(page);
    };
    seams.make_setter = [this](PictureDesktop) { return std::make_unique<FakeSetter>(desktop); };
    seams.user_picture = [this] { ++user_pictures; };
    seams.first_delay = std::chrono::milliseconds(0);
    seams.tick = std::chrono::milliseconds(100'000);  // the test calls tick itself
    seams.interval = std::chrono::seconds(0);
    seams.unchanged_wait = std::chrono::milliseconds(0);
    auto picture = std::make_unique<DesktopPicture>(std::move(seams));
    picture->set_desktop(which);
    return picture;
  }
  /// One round, until it has been handed over (or dropped).
  void round(DesktopPicture& picture) {
    const auto before = desktop.shown.size();
    const auto users = user_pictures;
    picture.tick();
    spin_until([&] { return desktop.shown.size() > before || user_pictures > users; }, 3000);
    // Whatever was queued for the user-interface thread has run.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }
  bool said_starting(std::string_view start) const {
    for (const auto& line : said) {
      if (line.starts_with(start)) return true;
    }
    return false;
  }
  std::filesystem::path record() const { return folder.path() / wallpaper::PICTURE_RECORD_FILE; }

  TempFolder folder;
  FakeDesktop desktop;
  std::vector<std::string> said;
  double shade = 0.1;
  cairo_format_t page_format = CAIRO_FORMAT_RGB24;
  int page_width = 640;
  int page_height = 360;
  int snapshots = 0;
  int user_pictures = 0;
};

const wallpaper::ScreenInfo LEFT{1280, 720, 0, 0, {}, 1.0};
const wallpaper::ScreenInfo RIGHT{1024, 768, 1280, 0, {}, 1.0};

TEST_F(DesktopPictureTest, RecordsOnceShowsChangesOnlyAndPutsBackExactly) {
  const PictureValues own = desktop.values;
  ASSERT_FALSE(lumeira::system::write_private_file(folder.path() / "settings.json", "{}"));
  auto picture = make();
  picture->add("sky-1-0", 0, LEFT, "DUMMY0");
  round(*picture);
  ASSERT_EQ(desktop.shown.size(), 1u);
  const auto first = desktop.shown[0];
  ASSERT_EQ(first.layout, wallpaper::PictureLayout::per_monitor);
  ASSERT_EQ(first.monitors.size(), 1u);
  EXPECT_EQ(first.monitors[0].output, "DUMMY0");
  EXPECT_TRUE(wallpaper::is_our_picture(first.monitors[0].file.string()));
  const auto size = png_size(first.monitors[0].file);
  EXPECT_EQ(size.width, 1280);
  EXPECT_EQ(size.height, 720);
  // The page's colour, channels in their order: rgb(0.1, 0.2, 0.4), give or take cairo's
  // rounding.
  const auto channel = [&](int shift) { return static_cast<int>((size.centre >> shift) & 0xffu); };
  EXPECT_NEAR(channel(16), 26, 1) << std::hex << size.centre;
  EXPECT_NEAR(channel(8), 51, 1) << std::hex << size.centre;
  EXPECT_NEAR(channel(0), 102, 1) << std::hex << size.centre;
  std::string why;
  const auto recorded = wallpaper::read_picture_record(read_file(record()), why);
  ASSERT_TRUE(recorded) << why;
  EXPECT_EQ(recorded->values, own);

  // The same pixels: nothing handed over. New pixels: the other name, so the desktop sees it.
  round(*picture);
  EXPECT_EQ(desktop.shown.size(), 1u);
  shade = 0.8;
  round(*picture);
  ASSERT_EQ(desktop.shown.size(), 2u);
  EXPECT_NE(desktop.shown[1].monitors[0].file, first.monitors[0].file);
  // Ours on the desktop now, but the record still holds the user's own.
  EXPECT_EQ(wallpaper::read_picture_record(read_file(record()), why)->values, own);

  picture->restore();
  ASSERT_EQ(desktop.restored.size(), 1u);
  EXPECT_EQ(desktop.values, own);
  EXPECT_FALSE(std::filesystem::exists(record()));
  // Our pictures go with the record; anything else in the folder stays.
  EXPECT_FALSE(std::filesystem::exists(first.monitors[0].file));
  EXPECT_FALSE(std::filesystem::exists(desktop.shown[1].monitors[0].file));
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "settings.json"));
  // Nothing left to put back: a second restore changes nothing.
  picture->restore();
  EXPECT_EQ(desktop.restored.size(), 1u);
}

TEST_F(DesktopPictureTest, APagePictureAtTheMonitorsSizeIsWrittenAsItIs) {
  // WebKit's snapshots are ARGB32; one at the monitor's own size goes to the file unscaled.
  page_format = CAIRO_FORMAT_ARGB32;
  page_width = 1280;
  page_height = 720;
  auto picture = make();
  picture->add("sky-1-0", 0, LEFT, "DUMMY0");
  round(*picture);
  ASSERT_EQ(desktop.shown.size(), 1u);
  const auto size = png_size(desktop.shown[0].monitors[0].file);
  EXPECT_EQ(size.width, 1280);
  EXPECT_EQ(size.height, 720);
  EXPECT_NEAR(static_cast<int>((size.centre >> 16) & 0xffu), 26, 1) << std::hex << size.centre;
  EXPECT_NEAR(static_cast<int>(size.centre & 0xffu), 102, 1) << std::hex << size.centre;
}

TEST_F(DesktopPictureTest, SeveralMonitorsMakeOneSpannedPictureWhereTheDesktopWantsIt) {
  auto picture = make(PictureDesktop::gnome);
  picture->add("sky-1-0", 0, LEFT, "DUMMY0");
  picture->add("sky-1-1", 1, RIGHT, "DUMMY1");
  round(*picture);
  ASSERT_EQ(desktop.shown.size(), 1u);
  EXPECT_EQ(desktop.shown[0].layout, wallpaper::PictureLayout::spanned);
  EXPECT_EQ(desktop.shown[0].monitor_count, 2u);
  const auto size = png_size(desktop.shown[0].spanned);
  EXPECT_EQ(size.width, 2304);
  EXPECT_EQ(size.height, 768);
}

TEST_F(DesktopPictureTest, HiddenOrPausedSkiesAreNotRendered) {
  auto picture = make();
  picture->add("sky-1-0", 0, LEFT, "DUMMY0");
  picture->set_paused("sky-1-0", true);
  picture->tick();
  picture->set_paused("sky-1-0", false);
  picture->set_shown("sky-1-0", false);
  picture->tick();
  EXPECT_EQ(snapshots, 0);
  picture->set_shown("sky-1-0", true);
  round(*picture);
  EXPECT_EQ(desktop.shown.size(), 1u);
}

TEST_F(DesktopPictureTest, ARecordLeftByACrashIsKeptAndPutBack) {
  // The last run changed the picture and died: the desktop shows its picture, the record
  // holds the user's.
  const PictureValues own = desktop.values;
  ASSERT_TRUE(lumeira::system::write_private_file(
                  record(), wallpaper::record_text({PictureDesktop::gnome, own})) == std::error_code{});
  desktop.values["picture"] = "'" + (folder.path() / "sky-picture-DUMMY0-a.png").string() + "'";

  // With the sky on, the record is not taken afresh from what the desktop shows now.
  auto picture = make();
  picture->add("sky-1-0", 0, LEFT, "DUMMY0");
  round(*picture);
  ASSERT_EQ(desktop.shown.size(), 1u);
  EXPECT_EQ(user_pictures, 0) << "our own old picture is not the user's";
  std::string why;
  EXPECT_EQ(wallpaper::read_picture_record(read_file(record()), why)->values, own);

  // With the sky off at the next start, the user's picture comes back.
  picture.reset();
  auto next = make();
  next->restore();
  EXPECT_EQ(desktop.values, own);
  EXPECT_FALSE(std::filesystem::exists(record()));
}

TEST_F(DesktopPictureTest, APictureTheUserSetsBecomesTheirsAndTheSkyGoesOff) {
  auto picture = make();
  picture->add("sky-1-0", 0, LEFT, "DUMMY0");
  round(*picture);
  ASSERT_EQ(desktop.shown.size(), 1u);
  desktop.values["picture"] = "'/home/u/Pictures/cat.jpg'";
  shade = 0.7;
  round(*picture);
  EXPECT_EQ(desktop.shown.size(), 1u) << "the user's picture was covered";
  EXPECT_EQ(user_pictures, 1);
  EXPECT_TRUE(said_starting("desktop picture: the user set a picture of their own"));
  std::string why;
  EXPECT_EQ(*wallpaper::read_picture_record(read_file(record()), why)->values.at("picture"),
            "'/home/u/Pictures/cat.jpg'");
  // The sky goes off: what is put back is the user's new picture.
  picture->restore();
  EXPECT_EQ(*desktop.values.at("picture"), "'/home/u/Pictures/cat.jpg'");
}

TEST_F(DesktopPictureTest, ADamagedRecordOrALockedSettingLeavesTheDesktopAsItWas) {
  const PictureValues own = desktop.values;
  {
    ASSERT_FALSE(lumeira::system::write_private_file(record(), "{\"desktop\": \"gnome\", \"val"));
    auto picture = make();
    picture->add("sky-1-0", 0, LEFT, "DUMMY0");
    picture->tick();
    spin_until([&] { return said_starting("desktop picture: the record"); }, 3000);
    EXPECT_TRUE(desktop.shown.empty());
    EXPECT_EQ(desktop.values, own);
    EXPECT_TRUE(said_starting("desktop picture: the record of the desktop's own picture is damaged"));
    EXPECT_TRUE(std::filesystem::exists(record().string() + ".damaged"));
  }
  std::filesystem::remove(record().string() + ".damaged");
  said.clear();
  desktop.locked = "the desktop's picture setting org.gnome.desktop.background picture-uri is locked";
  auto picture = make();
  picture->add("sky-1-0", 0, LEFT, "DUMMY0");
  picture->tick();
  spin_until([&] { return said_starting("desktop picture: the desktop's picture setting"); }, 3000);
  EXPECT_TRUE(desktop.shown.empty());
  EXPECT_EQ(desktop.values, own);
  EXPECT_FALSE(std::filesystem::exists(record()));
}

}  // namespace
}  // namespace lumeira::platform
