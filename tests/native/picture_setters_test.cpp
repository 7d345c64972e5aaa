// The desktop picture setters against the desktops' real interfaces: GSettings through dconf
// (its settings service on a private bus, its databases in a temporary home).
//
// GSettings settles its backend and schemas once per process, so the environment is made
// before the first test; a test that needs another (a locked key, no schemas) runs itself
// again in a child process that makes that one.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "main_loop.hpp"
#include "platform/linux/glib_ptr.hpp"
#include "platform/linux/picture_setters_impl.hpp"
#include "private_bus.hpp"
#include "test_folder.hpp"

namespace lumeira::testing {
namespace {

using platform::CharPtr;
using platform::ErrorSlot;
using platform::ObjectPtr;
using platform::VariantPtr;
using wallpaper::PictureDesktop;
using wallpaper::PictureLayout;
using wallpaper::PictureValues;
namespace fs = std::filesystem;

// Set in a child process: which environment it makes ("locked", "no-schemas").
constexpr const char* MODE_VARIABLE = "LUMEIRA_PICTURE_TEST_MODE";
// The key the "locked" environment's system database locks.
constexpr const char* LOCKED_SCHEMA = "org.gnome.desktop.background";
constexpr const char* LOCKED_KEY = "picture-uri";

std::string mode() {
  const char* value = std::getenv(MODE_VARIABLE);
  return value ? value : "";
}

// A home of the tests' own, dconf's settings service on a private bus, and for the "locked"
// mode a system database locking one key, as an administrator would.
class PictureEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    home_.emplace();
    const fs::path home = home_->path();
    for (const char* folder : {"config", "runtime", "cache", "empty"})
      fs::create_directories(home / folder);
    fs::permissions(home / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    setenv("GSETTINGS_BACKEND", "dconf", 1);

    std::string profile = "user-db:user\n";
    if (mode() == "locked") profile += "file-db:" + system_database(home) + "\n";
    if (mode() == "no-schemas") {
      setenv("GSETTINGS_SCHEMA_DIR", (home / "empty").c_str(), 1);
      setenv("XDG_DATA_DIRS", (home / "empty").c_str(), 1);
    }
    // A profile of its own: the machine's may name system databases with locks of its own.
    write_file(home / "profile", profile);
    setenv("DCONF_PROFILE", (home / "profile").c_str(), 1);

    bus_.emplace().start(home / "bus");
    setenv("DBUS_SESSION_BUS_ADDRESS", bus_->address().c_str(), 1);
    // dconf's client writes over the process's session bus connection, which by default ends
    // the process when its bus goes: as this bus does before the tests' results are printed.
    ErrorSlot error;
    session_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    ASSERT_TRUE(session_) << error.message();
    g_dbus_connection_set_exit_on_close(session_.get(), FALSE);
    // Started by hand: the private bus starts nothing on demand.
    const char* argv[] = {"/usr/libexec/dconf-service", nullptr};
    dconf_.reset(g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_NONE, error.out()));
    ASSERT_TRUE(dconf_) << "dconf-service did not start: " << error.message();
    ASSERT_TRUE(spin_until([&] { return bus_->owned("ca.desrt.dconf"); }))
        << "dconf-service did not come onto the bus";
  }

  void TearDown() override {
    if (dconf_) {
      g_subprocess_send_signal(dconf_.get(), SIGTERM);
      g_subprocess_wait(dconf_.get(), nullptr, nullptr);
    }
    if (session_) g_dbus_connection_close_sync(session_.get(), nullptr, nullptr);
    session_.reset();
    bus_.reset();
    home_.reset();
  }

 private:
  static std::string system_database(const fs::path& home) {
    const fs::path keyfiles = home / "admin.d";
    fs::create_directories(keyfiles / "locks");
    write_file(keyfiles / "00-admin",
               "[org/gnome/desktop/background]\npicture-uri='file:///usr/share/admin.png'\n");
    write_file(keyfiles / "locks" / "00-admin", "/org/gnome/desktop/background/picture-uri\n");
    const std::string database = (home / "admin.db").string();
    const std::string command = "dconf compile '" + database + "' '" + keyfiles.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return database;
  }

  std::optional<TempFolder> home_;
  std::optional<PrivateBus> bus_;
  ObjectPtr<GDBusConnection> session_;
  ObjectPtr<GSubprocess> dconf_;
};

[[maybe_unused]] const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new PictureEnvironment);

// Runs the current test again in a child process with `child_mode`'s environment.
void run_in_child(const char* child_mode) {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter =
      std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  ObjectPtr<GSubprocessLauncher> launcher(g_subprocess_launcher_new(static_cast<GSubprocessFlags>(
      G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_MERGE)));
  g_subprocess_launcher_setenv(launcher.get(), MODE_VARIABLE, child_mode, TRUE);
  const char* argv[] = {"/proc/self/exe", filter.c_str(), nullptr};
  ErrorSlot error;
  ObjectPtr<GSubprocess> child(g_subprocess_launcher_spawnv(launcher.get(), argv, error.out()));
  ASSERT_TRUE(child) << error.message();
  char* output = nullptr;
  ASSERT_TRUE(
      g_subprocess_communicate_utf8(child.get(), nullptr, nullptr, &output, nullptr, error.out()))
      << error.message();
  CharPtr owned(output);
  const std::string text = output ? output : "";
  EXPECT_TRUE(g_subprocess_get_if_exited(child.get()) &&
              g_subprocess_get_exit_status(child.get()) == 0)
      << text;
  EXPECT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << text;
}

// ---------------------------------------------------------------------------------------------
// GSettings

struct Desktop {
  const char* name;
  PictureDesktop desktop;
  const char* schema;
  std::vector<const char*> pictures;  // the keys naming the picture
  bool uri;                           // as file:// URIs; else plain paths
};

void PrintTo(const Desktop& desktop, std::ostream* out) { *out << desktop.name; }

const Desktop GNOME{"gnome",
                    PictureDesktop::gnome,
                    "org.gnome.desktop.background",
                    {"picture-uri", "picture-uri-dark"},
                    true};
const Desktop CINNAMON{
    "cinnamon", PictureDesktop::cinnamon, "org.cinnamon.desktop.background", {"picture-uri"}, true};
const Desktop MATE{
    "mate", PictureDesktop::mate, "org.mate.background", {"picture-filename"}, false};

std::string quoted(const std::string& text) {
  VariantPtr value(g_variant_ref_sink(g_variant_new_string(text.c_str())));
  CharPtr printed(g_variant_print(value.get(), TRUE));
  return printed.get();
}

std::string uri_of(const fs::path& file) {
  CharPtr uri(g_filename_to_uri(file.c_str(), nullptr, nullptr));
  return uri.get();
}

// The keys as a user's session sees them, through a settings object of the test's own.
class Keys {
 public:
  explicit Keys(const char* schema) : settings_(g_settings_new(schema)) {}

  std::optional<std::string> user(const char* key) const {
    VariantPtr value(g_settings_get_user_value(settings_.get(), key));
    if (!value) return std::nullopt;
    CharPtr text(g_variant_print(value.get(), TRUE));
    return text.get();
  }
  void set(const char* key, const std::string& text) {
    GVariant* value = g_variant_parse(nullptr, text.c_str(), nullptr, nullptr, nullptr);
    ASSERT_NE(value, nullptr) << text;
    EXPECT_TRUE(g_settings_set_value(settings_.get(), key, value)) << key;
    g_variant_unref(value);
    g_settings_sync();
  }
  void reset(const std::vector<const char*>& keys) {
    for (const char* key : keys) g_settings_reset(settings_.get(), key);
    g_settings_sync();
  }

 private:
  ObjectPtr<GSettings> settings_;
};

std::vector<const char*> all_keys(const Desktop& desktop) {
  auto keys = desktop.pictures;
  keys.push_back("picture-options");
  return keys;
}

platform::PictureOrder spanned(const fs::path& file, std::size_t monitors) {
  platform::PictureOrder order;
  order.layout = PictureLayout::spanned;
  order.spanned = file;
  order.monitor_count = monitors;
  return order;
}

class GSettingsSetter : public ::testing::TestWithParam<Desktop> {
 protected:
  void SetUp() override {
    if (!mode().empty()) GTEST_SKIP() << "runs in the tests' own environment only";
    keys_.reset(all_keys(GetParam()));
    setter_ = platform::make_gsettings_setter(GetParam().desktop, {});
    ASSERT_TRUE(setter_);
  }
  void TearDown() override {
    if (mode().empty()) keys_.reset(all_keys(GetParam()));
  }

  // How a picture key holds a file.
  std::string named(const fs::path& file) const {
    return quoted(GetParam().uri ? uri_of(file) : file.string());
  }

  Keys keys_{GetParam().schema};
  std::unique_ptr<platform::PictureSetter> setter_;
};

// The user's own picture has a space, an accent and a quote, which a URI escapes.
const fs::path USERS_PICTURE = "/home/user/Pictures/lake at dawn \xc3\xa9's.jpg";
const fs::path OUR_PICTURE = "/home/user/.local/share/lumeira/sky-picture-all-a.png";

TEST_P(GSettingsSetter, ShowsOurPictureAndRestoresTheUsersExactly) {
  const Desktop& desktop = GetParam();
  // The user chose a picture and a fill; GNOME's dark picture they never set.
  keys_.set(desktop.pictures.front(), named(USERS_PICTURE));
  keys_.set("picture-options", "'centered'");

  std::string error;
  const auto recorded = setter_->read(error);
  ASSERT_TRUE(recorded) << error;
  PictureValues expected{{desktop.pictures.front(), named(USERS_PICTURE)},
                         {"picture-options", "'centered'"}};
  if (desktop.pictures.size() > 1) expected[desktop.pictures[1]] = std::nullopt;
  EXPECT_EQ(*recorded, expected);
  EXPECT_EQ(setter_->files_named(*recorded), std::vector<std::string>{USERS_PICTURE.string()});
  EXPECT_EQ(setter_->locked(), std::nullopt);

  // Across two monitors the picture spans them; on one it fills it.
  for (const auto& [monitors, fill] : {std::pair{2, "'spanned'"}, std::pair{1, "'zoom'"}}) {
    SCOPED_TRACE(monitors);
    EXPECT_EQ(setter_->show(spanned(OUR_PICTURE, monitors)), std::nullopt);
    for (const char* key : desktop.pictures) EXPECT_EQ(keys_.user(key), named(OUR_PICTURE)) << key;
    EXPECT_EQ(keys_.user("picture-options"), fill);
    const auto now = setter_->read(error);
    ASSERT_TRUE(now) << error;
    EXPECT_EQ(setter_->files_named(*now),
              std::vector<std::string>(desktop.pictures.size(), OUR_PICTURE.string()));
  }

  EXPECT_EQ(setter_->restore(*recorded), std::nullopt);
  EXPECT_EQ(keys_.user(desktop.pictures.front()), named(USERS_PICTURE));
  EXPECT_EQ(keys_.user("picture-options"), "'centered'");
  // Never set before, so unset again: it follows the desktop's default as it did.
  if (desktop.pictures.size() > 1) {
    EXPECT_EQ(keys_.user(desktop.pictures[1]), std::nullopt);
  }
}

TEST_P(GSettingsSetter, OnePictureForAllMonitorsOnly) {
  const Desktop& desktop = GetParam();
  platform::PictureOrder order;
  order.layout = PictureLayout::per_monitor;
  order.monitors.push_back(
      {.output = "HDMI-1", .width = 1920, .height = 1080, .file = OUR_PICTURE});
  EXPECT_EQ(setter_->show(order), std::nullopt);
  EXPECT_EQ(keys_.user(desktop.pictures.front()), named(OUR_PICTURE));
  EXPECT_EQ(keys_.user("picture-options"), "'zoom'");

  keys_.reset(all_keys(desktop));
  order.monitors.push_back({.output = "DP-1",
                            .x = 1920,
                            .width = 1280,
                            .height = 1024,
                            .file = "/elsewhere/sky-picture-DP-1-a.png"});
  const auto error = setter_->show(order);
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("one picture for all monitors"), std::string::npos) << *error;
  for (const char* key : all_keys(desktop)) EXPECT_EQ(keys_.user(key), std::nullopt) << key;
}

TEST_P(GSettingsSetter, RestoreWritesWhatItCanAndNamesWhatItCannot) {
  const Desktop& desktop = GetParam();
  keys_.set("picture-options", "'scaled'");
  const PictureValues values{
      {desktop.pictures.front(), named(USERS_PICTURE)},
      {"picture-options", "'tiled'"},  // no such fill
      {"picture-frame", "'gold'"},     // no such key
  };
  const auto error = setter_->restore(values);
  ASSERT_TRUE(error);
  EXPECT_NE(
      error->find("'tiled' is not one for " + std::string(desktop.schema) + " picture-options"),
      std::string::npos)
      << *error;
  EXPECT_NE(error->find(std::string(desktop.schema) + " picture-frame does not exist"),
            std::string::npos)
      << *error;
  EXPECT_EQ(keys_.user(desktop.pictures.front()), named(USERS_PICTURE));
  EXPECT_EQ(keys_.user("picture-options"), "'scaled'");

  // A text that is no GVariant at all, on a key that exists.
  const auto unreadable = setter_->restore({{desktop.pictures.front(), "file:///no quotes"}});
  ASSERT_TRUE(unreadable);
  EXPECT_NE(unreadable->find(desktop.pictures.front()), std::string::npos) << *unreadable;
  EXPECT_EQ(keys_.user(desktop.pictures.front()), named(USERS_PICTURE));
}

INSTANTIATE_TEST_SUITE_P(Desktops, GSettingsSetter, ::testing::Values(GNOME, CINNAMON, MATE),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(GSettingsSetterFiles, NamesThePicturesAsPlainPaths) {
  struct Case {
    const char* name;
    PictureDesktop desktop;
    PictureValues values;
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {"escaped URIs decoded, options left out",
       PictureDesktop::gnome,
       {{"picture-uri", "'file:///home/u/a%20b/%C3%A9t%C3%A9.png'"},
        {"picture-uri-dark", "'file:///home/u/dark.png'"},
        {"picture-options", "'zoom'"}},
       {"/home/u/a b/\xc3\xa9t\xc3\xa9.png", "/home/u/dark.png"}},
      {"unset, empty and unreadable values skipped",
       PictureDesktop::cinnamon,
       {{"picture-uri", std::nullopt}, {"picture-uri-dark", "''"}},
       {}},
      {"an empty picture skipped",
       PictureDesktop::gnome,
       {{"picture-uri", "''"}, {"picture-uri-dark", "not a variant"}},
       {}},
      {"MATE's plain path as it is",
       PictureDesktop::mate,
       {{"picture-filename", "'/usr/share/backgrounds/mate/desktop/Stripes.png'"}},
       {"/usr/share/backgrounds/mate/desktop/Stripes.png"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto setter = platform::make_gsettings_setter(c.desktop, {});
    ASSERT_TRUE(setter);
    EXPECT_EQ(setter->files_named(c.values), c.files);
  }
  EXPECT_EQ(platform::make_gsettings_setter(PictureDesktop::kde, {}), nullptr);
}

// An administrator's lock on GNOME's picture: refused before anything changes, and a restore
// still writes the keys it may.
TEST(GSettingsSetterLocked, RefusedWithTheLockedKeyNamed) {
  if (mode() != "locked") return run_in_child("locked");
  Keys keys(LOCKED_SCHEMA);
  keys.set("picture-options", "'centered'");
  const auto setter = platform::make_gsettings_setter(PictureDesktop::gnome, {});
  const std::string locked = "the desktop's picture setting org.gnome.desktop.background " +
                             std::string(LOCKED_KEY) + " is locked";
  EXPECT_EQ(setter->locked(), locked);

  EXPECT_EQ(setter->show(spanned(OUR_PICTURE, 2)), locked);
  EXPECT_EQ(keys.user("picture-uri-dark"), std::nullopt);
  EXPECT_EQ(keys.user("picture-options"), "'centered'");

  const auto error = setter->restore(
      {{LOCKED_KEY, quoted(uri_of(USERS_PICTURE))}, {"picture-options", "'scaled'"}});
  EXPECT_EQ(error, locked);
  EXPECT_EQ(keys.user("picture-options"), "'scaled'");

  // The lock is GNOME's alone.
  EXPECT_EQ(platform::make_gsettings_setter(PictureDesktop::cinnamon, {})->locked(), std::nullopt);
}

// Without the desktop's schema (another desktop's session), a clear error and no abort.
TEST(GSettingsSetterNoSchema, EveryCallSaysTheSchemaIsMissing) {
  if (mode() != "no-schemas") return run_in_child("no-schemas");
  for (const Desktop& desktop : {GNOME, CINNAMON, MATE}) {
    SCOPED_TRACE(desktop.schema);
    const std::string missing =
        "the GSettings schema " + std::string(desktop.schema) + " is not installed";
    const auto setter = platform::make_gsettings_setter(desktop.desktop, {});
    std::string error;
    EXPECT_EQ(setter->read(error), std::nullopt);
    EXPECT_EQ(error, missing);
    EXPECT_EQ(setter->locked(), missing);
    EXPECT_EQ(setter->show(spanned(OUR_PICTURE, 1)), missing);
    EXPECT_EQ(setter->restore({{"picture-options", "'zoom'"}}), missing);
  }
}

}  // namespace
}  // namespace lumeira::testing
