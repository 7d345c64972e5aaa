// Which way the sky takes on each kind of session, the record of the user's own picture, and
// when a new picture is due.

#include <gtest/gtest.h>

#include "wallpaper/picture.hpp"

namespace lumeira::wallpaper {
namespace {

using namespace std::chrono_literals;

struct WayCase {
  const char* session;
  SessionFacts facts;
  Way way;
  PictureDesktop desktop;
};

TEST(PictureWay, EachSessionGetsTheWayItsDesktopAllows) {
  const WayCase cases[] = {
      {"plain X11 window manager", {true, false, "", std::nullopt}, Way::live_layer,
       PictureDesktop::none},
      {"openbox session", {true, false, "openbox", std::nullopt}, Way::live_layer,
       PictureDesktop::none},
      {"xfdesktop running", {true, false, "XFCE", "Xfdesktop"}, Way::picture,
       PictureDesktop::xfce},
      {"xfdesktop under openbox", {true, false, "", "Xfdesktop"}, Way::picture,
       PictureDesktop::xfce},
      {"pcmanfm --desktop", {true, false, "LXDE", "Pcmanfm"}, Way::picture,
       PictureDesktop::pcmanfm},
      {"caja", {true, false, "MATE", "Caja"}, Way::picture, PictureDesktop::mate},
      {"nemo-desktop", {true, false, "", "Nemo-desktop"}, Way::picture,
       PictureDesktop::cinnamon},
      {"Xfce without its desktop program", {true, false, "XFCE", std::nullopt},
       Way::live_layer, PictureDesktop::none},
      {"GNOME on Wayland", {false, false, "GNOME", std::nullopt}, Way::picture,
       PictureDesktop::gnome},
      {"Ubuntu's GNOME on X11", {true, false, "ubuntu:GNOME", std::nullopt}, Way::picture,
       PictureDesktop::gnome},
      {"Cinnamon", {true, false, "X-Cinnamon", std::nullopt}, Way::picture,
       PictureDesktop::cinnamon},
      {"sway", {false, true, "sway", std::nullopt}, Way::live_layer, PictureDesktop::none},
      {"KDE on Wayland (layer-shell too)", {false, true, "KDE", std::nullopt}, Way::picture,
       PictureDesktop::kde},
      {"KDE on X11", {true, false, "KDE", "plasmashell"}, Way::picture, PictureDesktop::kde},
      {"LXQt", {true, false, "LXQt", "pcmanfm-qt"}, Way::picture, PictureDesktop::pcmanfm_qt},
      {"an unknown desktop program", {true, false, "", "Spacefm"}, Way::live_layer,
       PictureDesktop::none},
      {"unknown Wayland without layer-shell", {false, false, "weston", std::nullopt}, Way::none,
       PictureDesktop::none},
  };
  for (const auto& c : cases) {
    const auto choice = choose_way(c.facts);
    EXPECT_EQ(choice.way, c.way) << c.session << ": " << choice.log;
    EXPECT_EQ(choice.desktop, c.desktop) << c.session << ": " << choice.log;
    EXPECT_FALSE(choice.log.empty()) << c.session;
  }
  // The log names what it could not drive.
  EXPECT_NE(choose_way({true, false, "", "Spacefm"}).log.find("Spacefm"), std::string::npos);
  EXPECT_NE(choose_way({false, false, "weston", std::nullopt}).log.find("weston"),
            std::string::npos);
}

TEST(PictureWay, LayoutAndPaceFollowTheDesktop) {
  EXPECT_EQ(picture_layout(PictureDesktop::gnome, 1), PictureLayout::per_monitor);
  EXPECT_EQ(picture_layout(PictureDesktop::gnome, 2), PictureLayout::spanned);
  EXPECT_EQ(picture_layout(PictureDesktop::pcmanfm, 3), PictureLayout::spanned);
  EXPECT_EQ(picture_layout(PictureDesktop::xfce, 2), PictureLayout::per_monitor);
  EXPECT_EQ(picture_layout(PictureDesktop::kde, 2), PictureLayout::per_monitor);
  EXPECT_EQ(picture_interval(PictureDesktop::xfce), 60s);
  EXPECT_GE(picture_interval(PictureDesktop::mate), 180s);

  const auto start = std::chrono::steady_clock::time_point{} + 1000h;
  PictureClock clock;
  EXPECT_TRUE(picture_due(clock, start, 60s)) << "the first picture";
  clock = {start, false};
  EXPECT_FALSE(picture_due(clock, start + 59s, 60s));
  EXPECT_TRUE(picture_due(clock, start + 60s, 60s));
  clock.event_pending = true;
  EXPECT_TRUE(picture_due(clock, start + 1s, 300s)) << "a prayer does not wait";
}

TEST(PictureRecord, RoundTripsAndRefusesDamage) {
  const PictureRecord record{PictureDesktop::xfce,
                             {{"/backdrop/screen0/monitorDUMMY0/workspace0/last-image",
                               "'/home/u/Pictures/dunes \"2\".jpg'"},
                              {"/backdrop/screen0/monitorDUMMY1/workspace0/last-image",
                               std::nullopt}}};
  std::string error;
  const auto back = read_picture_record(record_text(record), error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(*back, record);

  const char* damaged[] = {
      "",
      "{\"desktop\": \"xfce\", \"values\": {\"k\": \"'v'\"",
      "[]",
      "{\"values\": {\"k\": \"'v'\"}}",
      "{\"desktop\": \"amiga\", \"values\": {\"k\": \"'v'\"}}",
      "{\"desktop\": \"gnome\", \"values\": {}}",
      "{\"desktop\": \"gnome\", \"values\": {\"picture-uri\": 7}}",
  };
  for (const char* text : damaged) {
    error.clear();
    EXPECT_FALSE(read_picture_record(text, error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

TEST(PictureRecord, TellsOurPicturesFromTheUsers) {
  EXPECT_EQ(picture_file_name("DUMMY0", false), "sky-picture-DUMMY0-a.png");
  EXPECT_EQ(picture_file_name("all", true), "sky-picture-all-b.png");
  EXPECT_TRUE(is_our_picture("/home/u/.local/share/lumeira/sky-picture-all-b.png"));
  EXPECT_TRUE(is_our_picture("file:///d/sky-picture-HDMI-1-a.png"));
  EXPECT_FALSE(is_our_picture("/home/u/Pictures/sky-picture.png"));
  EXPECT_FALSE(is_our_picture("/home/u/Pictures/dunes.jpg"));

  const std::vector<std::string> record{"/usr/share/backgrounds/default.png"};
  EXPECT_FALSE(user_set_picture({"/d/sky-picture-all-a.png"}, record)) << "our own";
  EXPECT_FALSE(user_set_picture({"/usr/share/backgrounds/default.png"}, record))
      << "the desktop still shows the recorded picture (we have not changed it yet)";
  EXPECT_FALSE(user_set_picture({""}, record));
  EXPECT_TRUE(user_set_picture({"/d/sky-picture-all-a.png", "/home/u/Pictures/cat.jpg"}, record));
}

}  // namespace
}  // namespace lumeira::wallpaper
