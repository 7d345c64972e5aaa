// The desktop picture setters against the desktops' real interfaces: GSettings through dconf
// (its settings service on a private bus, its databases in a temporary home), and Plasma's
// scripting interface answered by a stand-in that runs each script under node against a small
// model of Plasma's desktops.
//
// GSettings settles its backend and schemas once per process, so the environment is made
// before the first test; a test that needs another (a locked key, no schemas) runs itself
// again in a child process that makes that one.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "json/json.hpp"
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

// ---------------------------------------------------------------------------------------------
// Plasma

// Plasma's desktop scripting API as far as the setter uses it, over a model of its desktops:
// {screens: [{x, y, width, height}], desktops: [{screen, plugin, config: {group: {key: value}}},
// locked}. Reads {model, script} and writes {output, model, error}.
constexpr const char* PLASMA_SCRIPTING = R"js(
const fs = require("fs");
const vm = require("vm");
const input = JSON.parse(fs.readFileSync(0, "utf8"));
const model = input.model;
let output = "";
class Desktop {
  constructor(m) { this.m = m; this.group = []; }
  get screen() { return this.m.screen; }
  get wallpaperPlugin() { return this.m.plugin; }
  set wallpaperPlugin(plugin) { this.m.plugin = String(plugin); }
  get currentConfigGroup() { return this.group; }
  set currentConfigGroup(group) { this.group = Array.from(group, String); }
  readConfig(key, fallback) {
    const group = this.m.config[this.group.join("/")];
    return group && key in group ? group[key] : fallback;
  }
  writeConfig(key, value) {
    const name = this.group.join("/");
    (this.m.config[name] = this.m.config[name] || {})[key] = String(value);
  }
  reloadConfig() {}
}
const api = {
  desktops: () => model.desktops.map((m) => new Desktop(m)),
  screenGeometry: (screen) => Object.assign({}, model.screens[screen]),
  print: (text) => { output += String(text); },
};
let error = null;
try {
  vm.runInNewContext(input.script, api, {timeout: 5000});
} catch (e) {
  error = String(e);
}
process.stdout.write(JSON.stringify({output, model, error}));
)js";

constexpr const char* PLASMA_INTERFACE = R"(<node>
  <interface name="org.kde.PlasmaShell">
    <method name="evaluateScript">
      <arg type="s" name="script" direction="in"/>
      <arg type="s" direction="out"/>
    </method>
  </interface>
</node>)";

constexpr const char* IMAGE_GROUP = "Wallpaper/org.kde.image/General";

// org.kde.plasmashell on a bus, answering on a thread of its own: the setter's calls block.
class FakePlasma {
 public:
  enum class Answer { scripts, locked, never };

  FakePlasma(const PrivateBus& bus, Json model, Answer answer = Answer::scripts)
      : bus_(bus), model_(std::move(model)), answer_(answer), connection_(bus.connect()) {
    std::promise<void> ready;
    auto started = ready.get_future();
    thread_ = std::thread([this, &ready] { run(ready); });
    started.wait();
  }

  ~FakePlasma() {
    g_main_loop_quit(loop_);
    thread_.join();
    g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
    // The next stand-in on this bus may take the name at once.
    EXPECT_TRUE(spin_until([&] { return !bus_.owned(NAME); }));
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  Json model() const {
    std::lock_guard hold(lock_);
    return model_;
  }
  int scripts() const {
    std::lock_guard hold(lock_);
    return scripts_;
  }

 private:
  void run(std::promise<void>& ready) {
    g_main_context_push_thread_default(context_);
    ErrorSlot error;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(PLASMA_INTERFACE, error.out());
    static const GDBusInterfaceVTable vtable{&FakePlasma::called, nullptr, nullptr, {}};
    const guint object =
        g_dbus_connection_register_object(connection_.get(), "/PlasmaShell", node->interfaces[0],
                                          &vtable, this, nullptr, error.out());
    EXPECT_NE(object, 0u) << error.message();
    VariantPtr owned(g_dbus_connection_call_sync(
        connection_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", NAME, 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, error.out()));
    guint32 reply = 0;
    if (owned) g_variant_get(owned.get(), "(u)", &reply);
    EXPECT_EQ(reply, 1u) << "not the name's primary owner: " << error.message();
    ready.set_value();
    g_main_loop_run(loop_);
    for (auto* invocation : unanswered_)
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                                 "gone");
    g_dbus_connection_unregister_object(connection_.get(), object);
    g_dbus_node_info_unref(node);
    g_main_context_pop_thread_default(context_);
  }

  static void called(GDBusConnection*, const char*, const char*, const char*, const char*,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
    static_cast<FakePlasma*>(self)->evaluate(parameters, invocation);
  }

  void evaluate(GVariant* parameters, GDBusMethodInvocation* invocation) {
    {
      std::lock_guard hold(lock_);
      ++scripts_;
    }
    if (answer_ == Answer::never) {
      unanswered_.push_back(invocation);
      return;
    }
    // Plasma refuses every script while the widgets are locked.
    if (answer_ == Answer::locked) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                                 "Widgets are locked");
      return;
    }
    const char* script = nullptr;
    g_variant_get(parameters, "(&s)", &script);
    const Json input{{"model", model()}, {"script", script}};
    const char* argv[] = {LUMEIRA_NODE, "-e", PLASMA_SCRIPTING, nullptr};
    ErrorSlot error;
    ObjectPtr<GSubprocess> node(
        g_subprocess_newv(argv,
                          static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE |
                                                        G_SUBPROCESS_FLAGS_STDOUT_PIPE),
                          error.out()));
    char* out = nullptr;
    const bool ran = node && g_subprocess_communicate_utf8(node.get(), input.dump().c_str(),
                                                           nullptr, &out, nullptr, error.out());
    CharPtr owned(out);
    auto result = ran && out ? json::parse(out).value : std::nullopt;
    if (!result) {
      ADD_FAILURE() << "the scripting stand-in failed: " << error.message() << (out ? out : "");
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                                 "the stand-in failed");
      return;
    }
    {
      std::lock_guard hold(lock_);
      model_ = (*result)["model"];
    }
    if (!(*result)["error"].is_null()) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                                 (*result)["error"].get<std::string>().c_str());
      return;
    }
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(s)", (*result)["output"].get<std::string>().c_str()));
  }

  static constexpr const char* NAME = "org.kde.plasmashell";

  const PrivateBus& bus_;
  mutable std::mutex lock_;
  Json model_;
  int scripts_ = 0;
  const Answer answer_;
  ObjectPtr<GDBusConnection> connection_;
  GMainContext* context_ = g_main_context_new();
  GMainLoop* loop_ = g_main_loop_new(context_, FALSE);
  std::vector<GDBusMethodInvocation*> unanswered_;
  std::thread thread_;
};

Json desktop(int screen, const std::string& plugin, std::optional<std::string> image) {
  Json config = Json::object();
  if (image) config[IMAGE_GROUP] = {{"Image", *image}, {"FillMode", "2"}};
  return {{"screen", screen}, {"plugin", plugin}, {"config", config}};
}

Json rectangle(int x, int y, int width, int height) {
  return {{"x", x}, {"y", y}, {"width", width}, {"height", height}};
}

// What Plasma shows per screen: plugin and image.
std::map<int, std::pair<std::string, std::string>> shown(const Json& model) {
  std::map<int, std::pair<std::string, std::string>> screens;
  for (const auto& d : model["desktops"]) {
    const auto& config = d["config"];
    const std::string image = config.contains(IMAGE_GROUP) && config[IMAGE_GROUP].contains("Image")
                                  ? config[IMAGE_GROUP]["Image"].get<std::string>()
                                  : "(unset)";
    screens[d["screen"].get<int>()] = {d["plugin"].get<std::string>(), image};
  }
  return screens;
}

class PlasmaSetter : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!mode().empty()) GTEST_SKIP() << "runs in the tests' own environment only";
    bus_.start();
    ASSERT_FALSE(bus_.address().empty());
  }

  std::unique_ptr<platform::PictureSetter> setter(int timeout_ms = 30'000) {
    platform::PictureSetterOptions options;
    options.bus = bus_.connection();
    options.timeout_ms = timeout_ms;
    return platform::make_plasma_setter(std::move(options));
  }

  PrivateBus bus_;
};

// Text that would end a string literal, a line or the script, were it pasted in as it is.
const std::string HOSTILE =
    "/home/user/it's \"mine\"\\\n\xe2\x80\xa8\"); desktops()[0].wallpaperPlugin = \"evil\"; //.jpg";

TEST_F(PlasmaSetter, ReadsEachScreensPluginAndPicture) {
  FakePlasma plasma(bus_,
                    {{"screens", {rectangle(0, 0, 1920, 1080), rectangle(1920, 0, 1280, 1024)}},
                     {"desktops",
                      {desktop(0, "org.kde.image", "file:///home/user/a.jpg"),
                       desktop(-1, "org.kde.image", "file:///other-activity.jpg"),
                       desktop(1, "org.kde.color", std::nullopt)}}});
  std::string error;
  const auto values = setter()->read(error);
  ASSERT_TRUE(values) << error;
  EXPECT_EQ(*values, (PictureValues{{"screen0", "'file:///home/user/a.jpg'"},
                                    {"screen0-plugin", "'org.kde.image'"},
                                    {"screen1", "''"},
                                    {"screen1-plugin", "'org.kde.color'"}}));
}

TEST_F(PlasmaSetter, ShowsEachMonitorsPictureOnItsScreenAndRestoresExactly) {
  struct Case {
    const char* name;
    Json screens;                 // Plasma's rectangles for screens 0 and 1
    std::vector<int> monitor_of;  // per screen, the monitor in the order shown there
  };
  const Case cases[] = {
      // Plasma's screen 0 is the primary one, right of the other.
      {"the same rectangles",
       {rectangle(1920, 0, 1280, 1024), rectangle(0, 0, 1920, 1080)},
       {1, 0}},
      // At double scale Plasma counts half the pixels: screens take the monitors in order.
      {"scaled", {rectangle(0, 0, 960, 540), rectangle(960, 0, 640, 512)}, {0, 1}},
  };
  TempFolder folder;
  // Quotes and a backslash in our picture's path too.
  const std::vector<fs::path> files{folder.path() / "sky \"picture\" 'HDMI-1'.png",
                                    folder.path() / "sky\\picture-DP-1-a.png"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlasma plasma(
        bus_,
        {{"screens", c.screens},
         {"desktops",
          {desktop(0, "org.kde.image", HOSTILE), desktop(1, "org.kde.slideshow", std::nullopt)}}});
    const auto before = shown(plasma.model());
    auto plasma_setter = setter();
    std::string error;
    const auto recorded = plasma_setter->read(error);
    ASSERT_TRUE(recorded) << error;
    EXPECT_EQ(plasma_setter->files_named(*recorded), std::vector<std::string>{HOSTILE});
    EXPECT_EQ(plasma_setter->locked(), std::nullopt);

    platform::PictureOrder order;
    order.layout = PictureLayout::per_monitor;
    order.monitors = {{"HDMI-1", 0, 0, 1920, 1080, files[0]},
                      {"DP-1", 1920, 0, 1280, 1024, files[1]}};
    EXPECT_EQ(plasma_setter->show(order), std::nullopt);
    const auto now = shown(plasma.model());
    for (int screen : {0, 1}) {
      EXPECT_EQ(now.at(screen).first, "org.kde.image") << screen;
      EXPECT_EQ(now.at(screen).second, uri_of(files[c.monitor_of[screen]])) << screen;
    }
    const auto read_now = plasma_setter->read(error);
    ASSERT_TRUE(read_now) << error;
    auto named = plasma_setter->files_named(*read_now);
    std::sort(named.begin(), named.end());
    EXPECT_EQ(named, (std::vector<std::string>{files[0].string(), files[1].string()}));

    EXPECT_EQ(plasma_setter->restore(*recorded), std::nullopt);
    auto after = shown(plasma.model());
    // The slideshow screen never had a picture: it gets back an empty one, as it was read.
    EXPECT_EQ(after.at(1).second, "");
    after.at(1).second = before.at(1).second;
    EXPECT_EQ(after, before);
  }
}

TEST_F(PlasmaSetter, RestoreWritesWhatItCanAndNamesWhatItCannot) {
  FakePlasma plasma(bus_, {{"screens", {rectangle(0, 0, 1920, 1080)}},
                           {"desktops", {desktop(0, "org.kde.image", "file:///ours.png")}}});
  const auto error = setter()->restore({{"screen0", "'file:///home/user/mine.png'"},
                                        {"screen0-plugin", "'org.kde.image'"},
                                        {"screen3", "'file:///home/user/gone.png'"},
                                        {"screenful", "'x'"},
                                        {"screen0-plugin-extra", "'x'"}});
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("no desktop on screen 3"), std::string::npos) << *error;
  EXPECT_NE(error->find("screenful names no Plasma screen"), std::string::npos) << *error;
  EXPECT_NE(error->find("screen0-plugin-extra names no Plasma screen"), std::string::npos)
      << *error;
  EXPECT_EQ(shown(plasma.model()).at(0).second, "file:///home/user/mine.png");

  const auto unreadable = setter()->restore({{"screen0", "file:///no quotes"}});
  ASSERT_TRUE(unreadable);
  EXPECT_NE(unreadable->find("is not a text"), std::string::npos) << *unreadable;
  EXPECT_EQ(shown(plasma.model()).at(0).second, "file:///home/user/mine.png");
}

TEST_F(PlasmaSetter, AbsentLockedOrSilentPlasmaIsAClearError) {
  std::string error;
  EXPECT_EQ(setter()->read(error), std::nullopt);
  EXPECT_EQ(error, "Plasma is not on the session bus");
  EXPECT_EQ(setter()->show(spanned(OUR_PICTURE, 1)), "Plasma is not on the session bus");

  const Json model{{"screens", {rectangle(0, 0, 1920, 1080)}},
                   {"desktops", {desktop(0, "org.kde.image", "file:///mine.png")}}};
  {
    FakePlasma plasma(bus_, model, FakePlasma::Answer::locked);
    EXPECT_EQ(setter()->locked(), "Plasma refused the desktop script: Widgets are locked");
  }
  {
    FakePlasma plasma(bus_, model, FakePlasma::Answer::never);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(setter(300)->read(error), std::nullopt);
    EXPECT_EQ(error, "Plasma did not answer within 300 ms");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(plasma.scripts(), 1);
  }
}

TEST(PlasmaSetterFiles, NamesThePicturesAsPlainPaths) {
  const auto setter = platform::make_plasma_setter({});
  EXPECT_EQ(setter->files_named({{"screen0", "'file:///home/u/a%20b.png'"},
                                 {"screen0-plugin", "'org.kde.image'"},
                                 {"screen1", "'/home/u/plain.jpg'"},
                                 {"screen2", "''"},
                                 {"screen3", std::nullopt},
                                 {"elsewhere", "'/not/a/screen.png'"}}),
            (std::vector<std::string>{"/home/u/a b.png", "/home/u/plain.jpg"}));
}

}  // namespace
}  // namespace lumeira::testing
