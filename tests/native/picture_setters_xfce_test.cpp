// The Xfce and LXDE picture setters against the real programs: xfconfd on a private bus per
// test (and xfdesktop drawing on a virtual X server), pcmanfm's desktop on a virtual X server;
// pcmanfm-qt, which is not installed here, through its command line and settings file only.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "display.hpp"
#include "main_loop.hpp"
#include "platform/linux/glib_ptr.hpp"
#include "platform/linux/picture_setters_impl.hpp"
#include "private_bus.hpp"
#include "test_folder.hpp"

// Last: Xlib's macros would rename parts of the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

namespace fs = std::filesystem;
using lumeira::platform::CharPtr;
using lumeira::platform::ErrorSlot;
using lumeira::platform::MonitorPicture;
using lumeira::platform::ObjectPtr;
using lumeira::platform::PictureOrder;
using lumeira::platform::PictureSetter;
using lumeira::platform::PictureSetterOptions;
using lumeira::platform::VariantPtr;
using lumeira::testing::PrivateBus;
using lumeira::testing::read_file;
using lumeira::testing::spin_until;
using lumeira::testing::TempFolder;
using lumeira::testing::write_file;
using lumeira::wallpaper::PictureLayout;
using lumeira::wallpaper::PictureValues;

constexpr const char* XFCONF = "org.xfce.Xfconf";
constexpr const char* CHANNEL = "xfce4-desktop";

bool installed(const char* program) {
  CharPtr path(g_find_program_in_path(program));
  return path != nullptr;
}

// xfconfd as its D-Bus service file starts it.
std::optional<std::string> xfconfd_program() {
  GKeyFile* service = g_key_file_new();
  std::optional<std::string> program;
  if (g_key_file_load_from_file(service, "/usr/share/dbus-1/services/org.xfce.Xfconf.service",
                                G_KEY_FILE_NONE, nullptr)) {
    CharPtr exec(g_key_file_get_string(service, "D-BUS Service", "Exec", nullptr));
    if (exec && fs::exists(exec.get())) program = exec.get();
  }
  g_key_file_free(service);
  return program;
}

// A program of the test's own, ended with SIGTERM (after SIGCONT, should the test have stopped
// it) and waited for.
class Program {
 public:
  void start(const std::vector<std::string>& command,
             const std::vector<std::pair<std::string, std::string>>& environment) {
    ObjectPtr<GSubprocessLauncher> launcher(g_subprocess_launcher_new(static_cast<GSubprocessFlags>(
        G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE)));
    for (const auto& [name, value] : environment)
      g_subprocess_launcher_setenv(launcher.get(), name.c_str(), value.c_str(), TRUE);
    std::vector<const char*> argv;
    for (const std::string& argument : command) argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    ErrorSlot error;
    process_.reset(g_subprocess_launcher_spawnv(launcher.get(), argv.data(), error.out()));
    ASSERT_TRUE(process_) << command[0] << ": " << error.message();
  }
  void signal(int number) { g_subprocess_send_signal(process_.get(), number); }
  ~Program() {
    if (!process_) return;
    g_subprocess_send_signal(process_.get(), SIGCONT);
    g_subprocess_send_signal(process_.get(), SIGTERM);
    g_subprocess_wait(process_.get(), nullptr, nullptr);
  }

 private:
  ObjectPtr<GSubprocess> process_;
};

VariantPtr xfconf_call(const PrivateBus& bus, const char* method, GVariant* arguments,
                       std::string* error_text = nullptr) {
  ErrorSlot error;
  VariantPtr reply(g_dbus_connection_call_sync(bus.connection(), XFCONF, "/org/xfce/Xfconf", XFCONF,
                                               method, arguments, nullptr, G_DBUS_CALL_FLAGS_NONE,
                                               5000, nullptr, error.out()));
  if (error_text != nullptr) *error_text = error.message();
  return reply;
}

void xfconf_set(const PrivateBus& bus, const std::string& property, GVariant* value) {
  std::string error;
  EXPECT_TRUE(xfconf_call(bus, "SetProperty",
                          g_variant_new("(ssv)", CHANNEL, property.c_str(), value), &error))
      << property << ": " << error;
}

// The channel's backdrop properties as GVariant text; empty when there are none.
std::string backdrop_text(const PrivateBus& bus) {
  VariantPtr all =
      xfconf_call(bus, "GetAllProperties", g_variant_new("(ss)", CHANNEL, "/backdrop"));
  if (!all) return "";
  CharPtr text(g_variant_print(all.get(), TRUE));
  return text.get();
}

std::optional<std::string> xfconf_text(const PrivateBus& bus, const std::string& property) {
  VariantPtr reply =
      xfconf_call(bus, "GetProperty", g_variant_new("(ss)", CHANNEL, property.c_str()));
  if (!reply) return std::nullopt;
  VariantPtr boxed(g_variant_get_child_value(reply.get(), 0));
  VariantPtr value(g_variant_get_variant(boxed.get()));
  CharPtr text(g_variant_print(value.get(), TRUE));
  return std::string(text.get());
}

std::string property(const std::string& output, int workspace, const char* leaf) {
  return "/backdrop/screen0/monitor" + output + "/workspace" + std::to_string(workspace) + "/" +
         leaf;
}

// A private bus with xfconfd on it, its user folder and system folder the test's own.
class XfconfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = xfconfd_program();
    if (!program_) GTEST_SKIP() << "xfconfd is not installed";
    bus_.start(folder_.path() / "bus");
    ASSERT_FALSE(bus_.address().empty());
    fs::create_directories(home());
    fs::create_directories(system() / "xfce4/xfconf/xfce-perchannel-xml");
  }

  void start_xfconfd() {
    xfconfd_.start({*program_}, {{"DBUS_SESSION_BUS_ADDRESS", bus_.address()},
                                 {"XDG_CONFIG_HOME", home().string()},
                                 {"XDG_CONFIG_DIRS", system().string()}});
    ASSERT_TRUE(spin_until([&] { return bus_.owned(XFCONF); }, 10'000)) << "xfconfd took no name";
  }

  std::unique_ptr<PictureSetter> setter(int workspaces, int timeout_ms = 5000) {
    PictureSetterOptions options;
    options.bus = bus_.connection();
    options.timeout_ms = timeout_ms;
    options.workspaces = [workspaces] { return workspaces; };
    options.log = [](std::string_view) {};
    return lumeira::platform::make_xfconf_setter(std::move(options));
  }

  fs::path home() const { return folder_.path() / "config"; }
  fs::path system() const { return folder_.path() / "xdg"; }

  TempFolder folder_;
  PrivateBus bus_;
  std::optional<std::string> program_;
  Program xfconfd_;
};

TEST_F(XfconfTest, RecordsShowsOnEveryMonitorAndWorkspaceAndPutsTheChannelBackExactly) {
  start_xfconfd();
  // A user's channel: a picture and style on the first workspace, a picture alone on the
  // second, and settings that are none of ours.
  xfconf_set(bus_, property("DP-1", 0, "last-image"), g_variant_new_string("/home/u/sea.jpg"));
  xfconf_set(bus_, property("DP-1", 0, "image-style"), g_variant_new_int32(3));
  xfconf_set(bus_, property("DP-1", 0, "color-style"), g_variant_new_int32(1));
  xfconf_set(bus_, property("DP-1", 1, "last-image"), g_variant_new_string("/home/u/hills.jpg"));
  xfconf_set(bus_, "/backdrop/single-workspace-mode", g_variant_new_boolean(FALSE));
  const std::string before = backdrop_text(bus_);

  auto shower = setter(2);
  std::string error;
  const auto record = shower->read(error);
  ASSERT_TRUE(record) << error;
  EXPECT_EQ(*record, (PictureValues{
                         {property("DP-1", 0, "image-style"), "3"},
                         {property("DP-1", 0, "last-image"), "'/home/u/sea.jpg'"},
                         {property("DP-1", 1, "image-style"), std::nullopt},
                         {property("DP-1", 1, "last-image"), "'/home/u/hills.jpg'"},
                     }));
  EXPECT_EQ(shower->files_named(*record),
            (std::vector<std::string>{"/home/u/sea.jpg", "/home/u/hills.jpg"}));
  EXPECT_EQ(shower->locked(), std::nullopt);

  PictureOrder order;
  order.layout = PictureLayout::per_monitor;
  order.monitors = {{"DP-1", 0, 0, 1920, 1080, "/data/sky-picture-DP-1-a.png"},
                    {"HDMI-1", 1920, 0, 1280, 1024, "/data/sky-picture-HDMI-1-a.png"}};
  ASSERT_EQ(shower->show(order), std::nullopt);
  for (const MonitorPicture& monitor : order.monitors) {
    for (int workspace = 0; workspace < 2; ++workspace) {
      EXPECT_EQ(xfconf_text(bus_, property(monitor.output, workspace, "last-image")),
                "'" + monitor.file.string() + "'");
      EXPECT_EQ(xfconf_text(bus_, property(monitor.output, workspace, "image-style")), "5");
    }
  }
  EXPECT_EQ(xfconf_text(bus_, property("DP-1", 0, "color-style")), "1");
  // Once shown on, a monitor's settings are part of what a read records.
  const auto now = shower->read(error);
  ASSERT_TRUE(now) << error;
  EXPECT_EQ(now->size(), 8u);

  // Put back by a setter that never showed anything, as after a restart: the new monitor's
  // properties go as well, though the record does not name them.
  EXPECT_EQ(setter(2)->restore(*record), std::nullopt);
  EXPECT_EQ(backdrop_text(bus_), before);
}

TEST_F(XfconfTest, NamesALockedPictureSettingAndStillWritesTheRest) {
  // xfconfd locks a property for the users its system file names.
  const std::string locked = property("DP-1", 0, "last-image");
  write_file(system() / "xfce4/xfconf/xfce-perchannel-xml/xfce4-desktop.xml",
             std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-desktop" version="1.0">
  <property name="backdrop" type="empty">
    <property name="screen0" type="empty">
      <property name="monitorDP-1" type="empty">
        <property name="workspace0" type="empty">
          <property name="last-image" type="string" value="/usr/share/backgrounds/corp.png" locked=")") +
                 g_get_user_name() + R"("/>
        </property>
      </property>
    </property>
  </property>
</channel>
)");
  start_xfconfd();
  auto shower = setter(1);
  const std::string expected = "the Xfce desktop's picture setting " + locked + " is locked";
  EXPECT_EQ(shower->locked(), expected);

  PictureOrder order;
  order.layout = PictureLayout::per_monitor;
  order.monitors = {{"DP-1", 0, 0, 1920, 1080, "/data/sky-picture-DP-1-a.png"}};
  const auto refused = shower->show(order);
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->find(expected), std::string::npos) << *refused;
  EXPECT_EQ(xfconf_text(bus_, locked), "'/usr/share/backgrounds/corp.png'");
  EXPECT_EQ(xfconf_text(bus_, property("DP-1", 0, "image-style")), "5");
}

TEST_F(XfconfTest, AChannelWithoutPicturesIsAnErrorThatNamesXfdesktop) {
  start_xfconfd();
  std::string error;
  EXPECT_FALSE(setter(1)->read(error));
  EXPECT_NE(error.find("xfdesktop has not run"), std::string::npos) << error;
  // Settings of the channel that are not pictures do not make it one xfdesktop wrote.
  xfconf_set(bus_, "/backdrop/single-workspace-mode", g_variant_new_boolean(TRUE));
  error.clear();
  EXPECT_FALSE(setter(1)->read(error));
  EXPECT_NE(error.find("holds no picture settings"), std::string::npos) << error;
}

TEST_F(XfconfTest, NoXfconfdOnTheBusIsAClearErrorAtOnce) {
  std::string error;
  const gint64 start = g_get_monotonic_time();
  EXPECT_FALSE(setter(1, 3000)->read(error));
  EXPECT_LT(g_get_monotonic_time() - start, 1'000'000);
  EXPECT_NE(error.find("could not read the xfconf channel xfce4-desktop"), std::string::npos)
      << error;
  EXPECT_NE(error.find(XFCONF), std::string::npos) << error;
}

TEST_F(XfconfTest, AHungXfconfdCostsOneBoundPerOperation) {
  start_xfconfd();
  xfconf_set(bus_, property("DP-1", 0, "last-image"), g_variant_new_string("/home/u/sea.jpg"));
  xfconfd_.signal(SIGSTOP);
  constexpr int BOUND_MS = 400;
  auto shower = setter(4, BOUND_MS);
  PictureValues record;
  for (int workspace = 0; workspace < 4; ++workspace) {
    record[property("DP-1", workspace, "last-image")] = "'/home/u/sea.jpg'";
    record[property("DP-1", workspace, "image-style")] = std::nullopt;
  }
  PictureOrder order;
  order.layout = PictureLayout::per_monitor;
  order.monitors = {{"DP-1", 0, 0, 1920, 1080, "/data/sky-picture-DP-1-a.png"}};

  std::string error;
  const auto timed = [](const std::function<void()>& operation) {
    const gint64 start = g_get_monotonic_time();
    operation();
    return (g_get_monotonic_time() - start) / 1000;
  };
  const std::string late = "xfconfd did not answer within 400 ms";
  std::optional<std::string> failed;
  // Eight calls each for restore and show without giving up: 3.2 s.
  for (const auto& [what, operation] : std::vector<std::pair<std::string, std::function<void()>>>{
           {"read", [&] { failed = shower->read(error) ? std::nullopt : std::optional(error); }},
           {"locked", [&] { failed = shower->locked(); }},
           {"show", [&] { failed = shower->show(order); }},
           {"restore", [&] { failed = shower->restore(record); }}}) {
    const gint64 took_ms = timed(operation);
    EXPECT_GE(took_ms, BOUND_MS - 50) << what;
    EXPECT_LT(took_ms, 2 * BOUND_MS) << what;
    ASSERT_TRUE(failed) << what;
    EXPECT_NE(failed->find(late), std::string::npos) << what << ": " << *failed;
  }
}

// The pure parts of the pcmanfm setter.

TEST(PcmanfmCommand, HandsThePictureAndModeAsJoinedOptions) {
  using lumeira::platform::pcmanfm_command;
  const std::optional<std::string> file = "/data/sky-picture-all-a.png";
  EXPECT_EQ(pcmanfm_command(false, file, "screen"),
            (std::vector<std::string>{"pcmanfm", "--set-wallpaper=/data/sky-picture-all-a.png",
                                      "--wallpaper-mode=screen"}));
  EXPECT_EQ(pcmanfm_command(true, file, "stretch"),
            (std::vector<std::string>{"pcmanfm-qt", "--set-wallpaper=/data/sky-picture-all-a.png",
                                      "--wallpaper-mode=stretch"}));
  EXPECT_EQ(pcmanfm_command(false, std::nullopt, "color"),
            (std::vector<std::string>{"pcmanfm", "--wallpaper-mode=color"}));
  EXPECT_EQ(pcmanfm_command(true, "-odd name.png", std::nullopt),
            (std::vector<std::string>{"pcmanfm-qt", "--set-wallpaper=-odd name.png"}));
}

TEST(PcmanfmCommand, ModeFillsExactlyWhatThePictureWasMadeFor) {
  using lumeira::platform::pcmanfm_mode;
  EXPECT_EQ(pcmanfm_mode(false, 1), "crop");
  EXPECT_EQ(pcmanfm_mode(false, 2), "screen");
  EXPECT_EQ(pcmanfm_mode(true, 1), "stretch");
  EXPECT_EQ(pcmanfm_mode(true, 3), "stretch");
}

TEST(PcmanfmCommand, ProfileFromTheDesktopsCommandLine) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"pcmanfm", "--desktop", "--profile", "LXDE"}, "LXDE"},
      {{"/usr/bin/pcmanfm", "--desktop", "--profile=lubuntu"}, "lubuntu"},
      {{"pcmanfm", "-p", "LXDE-pi", "--desktop"}, "LXDE-pi"},
      {{"pcmanfm", "-pLXDE", "--desktop"}, "LXDE"},
      {{"pcmanfm-qt", "--desktop", "--profile=lxqt"}, "lxqt"},
      {{"pcmanfm", "--desktop"}, "default"},
      {{"pcmanfm", "--desktop", "--profile"}, "default"},
      {{"pcmanfm", "--desktop", "--profile="}, "default"},
  };
  for (const auto& [command_line, profile] : cases)
    EXPECT_EQ(lumeira::platform::pcmanfm_profile(command_line), profile) << command_line.back();
}

TEST(PcmanfmSettings, ReadsThePictureAndModeEachProgramWrites) {
  TempFolder folder;
  std::string error;
  // As pcmanfm 1.3.2 writes it after --set-wallpaper.
  const fs::path pcmanfm = folder.path() / "desktop-items-0.conf";
  write_file(pcmanfm,
             "[*]\nwallpaper_mode=crop\nwallpaper_common=1\n"
             "wallpaper=/home/u/Pictures/it's here.jpg\ndesktop_bg=#000000\n"
             "sort=mtime;ascending;\n\n[Desktop/Home]\nx=10\ny=10\n");
  EXPECT_EQ(lumeira::platform::read_pcmanfm_settings(false, pcmanfm, error),
            (PictureValues{{"wallpaper", "\"/home/u/Pictures/it's here.jpg\""},
                           {"wallpaper_mode", "'crop'"}}));
  // A fresh desktop: no picture yet.
  write_file(pcmanfm, "[*]\nwallpaper_mode=color\nwallpaper_common=1\n");
  EXPECT_EQ(lumeira::platform::read_pcmanfm_settings(false, pcmanfm, error),
            (PictureValues{{"wallpaper", std::nullopt}, {"wallpaper_mode", "'color'"}}));
  // As LXQt ships it, QSettings' quotes around a value with a comma.
  const fs::path qt = folder.path() / "settings.conf";
  write_file(qt,
             "[System]\nIconThemeName=elementary\n\n[Desktop]\n"
             "DesktopShortcuts=Home, Trash, Computer, Network\nWallpaperMode=stretch\n"
             "Wallpaper=\"/usr/share/lxqt/wallpapers/a, b.png\"\nBgColor=#000000\n"
             "WallpaperDialogSize=@Size(700 500)\n");
  EXPECT_EQ(lumeira::platform::read_pcmanfm_settings(true, qt, error),
            (PictureValues{{"Wallpaper", "'/usr/share/lxqt/wallpapers/a, b.png'"},
                           {"WallpaperMode", "'stretch'"}}));

  error.clear();
  EXPECT_FALSE(lumeira::platform::read_pcmanfm_settings(false, folder.path() / "none.conf", error));
  EXPECT_NE(error.find("could not read pcmanfm's desktop settings"), std::string::npos) << error;
  EXPECT_NE(error.find("none.conf"), std::string::npos) << error;
}

TEST(PcmanfmSettings, QtSetterReadsItsDefaultProfileAndNamesItsPicture) {
  TempFolder folder;
  fs::create_directories(folder.path() / "pcmanfm-qt/default");
  write_file(folder.path() / "pcmanfm-qt/default/settings.conf",
             "[Desktop]\nWallpaperMode=zoom\nWallpaper=/home/u/dunes.png\n");
  PictureSetterOptions options;
  options.config_home = folder.path();
  auto setter = lumeira::platform::make_pcmanfm_setter(true, std::move(options));
  std::string error;
  const auto values = setter->read(error);
  ASSERT_TRUE(values) << error;
  EXPECT_EQ(*values,
            (PictureValues{{"Wallpaper", "'/home/u/dunes.png'"}, {"WallpaperMode", "'zoom'"}}));
  EXPECT_EQ(setter->files_named(*values), std::vector<std::string>{"/home/u/dunes.png"});
  EXPECT_EQ(setter->locked(), std::nullopt);
}

// The desktop programs drawing on a virtual X server.

// A picture of one colour, the virtual screen's size.
constexpr int SCREEN_WIDTH = 1440;
constexpr int SCREEN_HEIGHT = 900;
constexpr std::array<int, 3> SKY_COLOUR = {0x1e, 0x3c, 0xa0};

void write_picture(const fs::path& file) {
  ObjectPtr<GdkPixbuf> picture(
      gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, SCREEN_WIDTH, SCREEN_HEIGHT));
  gdk_pixbuf_fill(picture.get(), (guint32(SKY_COLOUR[0]) << 24) | (guint32(SKY_COLOUR[1]) << 16) |
                                     (guint32(SKY_COLOUR[2]) << 8) | 0xff);
  ErrorSlot error;
  ASSERT_TRUE(gdk_pixbuf_save(picture.get(), file.c_str(), "png", error.out(), nullptr))
      << error.message();
}

// What the screen shows at a point: the desktop window's picture included.
std::optional<std::array<int, 3>> screen_colour(int x, int y) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return std::nullopt;
  std::optional<std::array<int, 3>> colour;
  if (XImage* image =
          XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap)) {
    const unsigned long pixel = XGetPixel(image, 0, 0);
    colour =
        std::array<int, 3>{int((pixel >> 16) & 0xff), int((pixel >> 8) & 0xff), int(pixel & 0xff)};
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return colour;
}

// Away from the desktop icons, which both programs put at the top left.
bool sky_on_screen() {
  return screen_colour(SCREEN_WIDTH * 3 / 4, SCREEN_HEIGHT * 3 / 4) == SKY_COLOUR;
}

TEST_F(XfconfTest, XfdesktopShowsThePictureAndGetsItsOwnBack) {
  if (!installed("xfdesktop") || !installed("Xvfb")) GTEST_SKIP() << "no xfdesktop or no Xvfb";
  lumeira::testing::VirtualDisplay display;
  ASSERT_TRUE(screen_colour(0, 0)) << "no virtual display";
  start_xfconfd();
  Program xfdesktop;
  xfdesktop.start({"xfdesktop", "--disable-wm-check"},
                  {{"DBUS_SESSION_BUS_ADDRESS", bus_.address()},
                   {"XDG_CONFIG_HOME", home().string()},
                   {"NO_AT_BRIDGE", "1"}});
  // xfdesktop writes its defaults under the RandR output's name; Xvfb's output is "screen".
  const std::string picture = property("screen", 0, "last-image");
  ASSERT_TRUE(spin_until([&] { return xfconf_text(bus_, picture).has_value(); }, 30'000))
      << "xfdesktop wrote no picture setting";
  ASSERT_TRUE(spin_until(
      [&] { return xfconf_text(bus_, property("screen", 0, "image-style")).has_value(); }));
  const std::string before = backdrop_text(bus_);

  auto shower = setter(1);
  std::string error;
  const auto record = shower->read(error);
  ASSERT_TRUE(record) << error;
  EXPECT_TRUE(record->contains(picture)) << before;
  EXPECT_EQ(shower->locked(), std::nullopt);

  const fs::path file = folder_.path() / "sky-picture-screen-a.png";
  write_picture(file);
  PictureOrder order;
  order.layout = PictureLayout::per_monitor;
  order.monitors = {{"screen", 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, file}};
  ASSERT_EQ(shower->show(order), std::nullopt);
  EXPECT_TRUE(spin_until(sky_on_screen, 20'000)) << "xfdesktop did not show the picture";

  EXPECT_EQ(shower->restore(*record), std::nullopt);
  EXPECT_TRUE(spin_until([] { return !sky_on_screen(); }, 20'000))
      << "xfdesktop still shows our picture";
  EXPECT_EQ(backdrop_text(bus_), before);
}

class PcmanfmDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!installed("pcmanfm") || !installed("Xvfb")) GTEST_SKIP() << "no pcmanfm or no Xvfb";
    display_.emplace();
    ASSERT_TRUE(screen_colour(0, 0)) << "no virtual display";
    bus_.start(folder_.path() / "bus");
    // The setter's commands run with this process's environment, as the application's would.
    fs::create_directories(home());
    fs::create_directories(runtime());
    fs::permissions(runtime(), fs::perms::owner_all, fs::perm_options::replace);
    setenv("XDG_CONFIG_HOME", home().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime().c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", bus_.address().c_str(), 1);
    setenv("NO_AT_BRIDGE", "1", 1);
  }

  std::unique_ptr<PictureSetter> setter(int timeout_ms = 5000) {
    PictureSetterOptions options;
    options.config_home = home();
    options.timeout_ms = timeout_ms;
    return lumeira::platform::make_pcmanfm_setter(false, std::move(options));
  }

  fs::path home() const { return folder_.path() / "config"; }
  fs::path runtime() const { return folder_.path() / "runtime"; }

  TempFolder folder_;
  std::optional<lumeira::testing::VirtualDisplay> display_;
  PrivateBus bus_;
};

TEST_F(PcmanfmDesktopTest, WithoutTheDesktopRunningTheCommandIsKilledAtTheBound) {
  const fs::path file = folder_.path() / "sky-picture-all-a.png";
  write_picture(file);
  PictureOrder order;
  order.spanned = file;
  const gint64 start = g_get_monotonic_time();
  const auto failed = setter(1500)->show(order);
  const gint64 took_ms = (g_get_monotonic_time() - start) / 1000;
  ASSERT_TRUE(failed);
  EXPECT_NE(failed->find("pcmanfm --set-wallpaper=" + file.string() +
                         " --wallpaper-mode=crop "
                         "did not finish within 1500 ms"),
            std::string::npos)
      << *failed;
  EXPECT_LT(took_ms, 3000);
}

TEST_F(PcmanfmDesktopTest, ShowsThePictureInItsProfileAndGetsItsOwnBack) {
  // As LXDE starts it: the settings go to the profile's folder.
  Program pcmanfm;
  pcmanfm.start({"pcmanfm", "--desktop", "--profile", "LXDE"}, {});
  const fs::path settings = home() / "pcmanfm/LXDE/desktop-items-0.conf";
  ASSERT_TRUE(spin_until([&] { return fs::exists(settings); }, 30'000))
      << "pcmanfm wrote no desktop settings";
  auto shower = setter();
  std::string error;
  const auto record = shower->read(error);
  ASSERT_TRUE(record) << error;
  EXPECT_EQ(*record, (PictureValues{{"wallpaper", std::nullopt}, {"wallpaper_mode", "'color'"}}));

  const fs::path file = folder_.path() / "sky-picture-all-a.png";
  write_picture(file);
  PictureOrder order;
  order.spanned = file;
  ASSERT_EQ(shower->show(order), std::nullopt);
  const PictureValues shown{{"wallpaper", "'" + file.string() + "'"}, {"wallpaper_mode", "'crop'"}};
  EXPECT_TRUE(spin_until([&] { return shower->read(error) == shown; }, 10'000))
      << read_file(settings);
  EXPECT_TRUE(spin_until(sky_on_screen, 20'000)) << "pcmanfm did not show the picture";
  EXPECT_EQ(shower->files_named(shown), std::vector<std::string>{file.string()});

  EXPECT_EQ(shower->restore(*record), std::nullopt);
  EXPECT_TRUE(spin_until(
      [&] {
        const auto now = shower->read(error);
        return now && now->at("wallpaper_mode") == "'color'";
      },
      10'000))
      << read_file(settings);
  EXPECT_TRUE(spin_until([] { return !sky_on_screen(); }, 20'000))
      << "pcmanfm still shows our picture";
}

}  // namespace
