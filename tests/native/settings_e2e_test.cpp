// The Settings window with the whole application: the real session under a virtual X server
// with its sky window and the flyout, a private session bus, the adhan played into
// GStreamer's fakesink, and the Settings page used as a person uses it, through its own
// controls.
//
// Each test program run is one world, so every test runs in a process of its own, as CTest
// runs them.

#include <gst/gst.h>
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "adhan/adhan.hpp"
#include "app/app.hpp"
#include "app_world.hpp"
#include "main_loop.hpp"
#include "page_script.hpp"
#include "platform/linux/glib_ptr.hpp"
#include "platform/linux/gtk_shell.hpp"
#include "platform/platform.hpp"
#include "test_folder.hpp"

namespace {

using lumeira::Json;
using lumeira::testing::now_ms;
using lumeira::testing::spin_until;

// The city id the search for "Lond" is expected to store; the first test compares the saved cityId
// with it.
constexpr std::int64_t LONDON = 2643743;

// One World is built in main and shared by every test through the global pointer below. It adds
// the mock settings portal to AppWorld, and why_not keeps the reason the first failing step gave.
struct World {
  lumeira::testing::AppWorld base;
  lumeira::platform::ObjectPtr<GSubprocess> portal;
  // A reference into base, so tests reach the App as w.app.
  std::unique_ptr<lumeira::app::App>& app = base.app;
  std::string why_not;

  const lumeira::testing::TempFolder& folder() const { return base.folder; }
  std::filesystem::path data() const { return base.data_folder(); }
  std::filesystem::path config() const { return base.folder.path() / "config"; }
  lumeira::platform::GtkShell& shell() const { return base.shell(); }

  // Each step runs only after the one before it succeeds: base world, sky drawn, flyout made, both
  // pages ready. The first failure writes its reason into why_not and returns false.
  bool start(int& argc, char**& argv) {
    lumeira::testing::AppWorld::Options options;
    options.settings = R"({"onboarded": true, "cityId": 360630, "language": "en"})";
    // Handed to AppWorld, which calls it once the private bus exists, since start_portal needs
    // that bus. XDG_CONFIG_HOME points into the test folder, so the autostart entry of the third
    // test lands there. An empty string means success.
    options.on_bus = [this]() -> std::string {
      setenv("XDG_CONFIG_HOME", config().c_str(), 1);
      setenv("TZ", "Africa/Cairo", 1);
      return start_portal() ? "" : "the settings portal did not start";
    };
    // No tray: its icon needs a panel; the flyout is made below without one.
    options.adjust = [](lumeira::app::App& a) { a.hooks.create_tray = {}; };
    if (!base.start(argc, argv, options)) {
      why_not = base.why_not;
      return false;
    }
    // Waits up to 90 s for the log line saying sky 0 was drawn for Cairo.
    if (!spin_until([&] { return log().find(" sky 0 drawn: Cairo") != std::string::npos; }, 90'000)) {
      why_not = "the sky was not drawn: " + log();
      return false;
    }
    if (!lumeira::app::preload_flyout(*app)) {
      why_not = "the flyout was not made";
      return false;
    }
    lumeira::app::open_window(*app, "settings");
    // Both pages must answer scripts, so the Settings page needs its title element and the flyout
    // needs its place text.
    if (!ready("settings", "document.getElementById('page-title')") ||
        !ready("flyout", "document.getElementById('place').textContent")) {
      why_not = "the pages did not open: " + log();
      return false;
    }
    return true;
  }

  // The desktop's settings portal, saying the user prefers dark colours.
  bool start_portal() {
    const auto& bus = base.bus.private_bus();
    // The launcher gives dbusmock the private bus address, so it registers there and not on any
    // bus the environment already names.
    lumeira::platform::ObjectPtr<GSubprocessLauncher> launcher(
        g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDOUT_SILENCE));
    g_subprocess_launcher_setenv(launcher.get(), "DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(),
                                 TRUE);
    const char* argv[] = {lumeira::testing::PYTHON, "-m", "dbusmock", "--session",
                          "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                          "org.freedesktop.portal.Settings", nullptr};
    portal.reset(g_subprocess_launcher_spawnv(launcher.get(), argv, nullptr));
    // Until the mock owns the portal name, a method added to it could not be called by name;
    // spin_until uses its default wait here.
    if (!portal || !spin_until([&] { return bus.owned("org.freedesktop.portal.Desktop"); })) return false;
    // Read receives two strings and returns a variant. args[1] is the key, so 'color-scheme' gets
    // 1 and every other key gets an empty string.
    bus.call("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
             lumeira::testing::MOCK, "AddMethod",
             g_variant_new("(sssss)", "org.freedesktop.portal.Settings", "Read", "ss", "v",
                           "ret = dbus.UInt32(1) if args[1] == 'color-scheme' else dbus.String('')"));
    return true;
  }

  void end() {
    // The application ends first. The portal is then sent SIGTERM and waited for, so no dbusmock
    // process outlives the test program.
    base.end();
    if (portal) {
      g_subprocess_send_signal(portal.get(), SIGTERM);
      g_subprocess_wait(portal.get(), nullptr, nullptr);
    }
  }

  /// The sky window's label ("sky-<generation>-0").
  std::string sky() const {
    // Returns the first label that starts with "sky-", or an empty string when there is none,
    // which the first test treats as a failure.
    for (const auto& label : shell().window_labels())
      if (label.starts_with("sky-")) return label;
    return {};
  }

  /// Runs `body` as an async function in a window's page; its result as text, or
  /// "ERROR <message>" / "SCRIPT <message>".
  std::string in(const std::string& label, const std::string& body) {
    // A missing window gives a "SCRIPT" result without running anything. String() turns every
    // result to text, so booleans come back as "true" or "false". Thrown errors come back as
    // "ERROR <message>", and each call may take up to 5 s.
    WebKitWebView* view = shell().view(label);
    if (view == nullptr) return "SCRIPT no window " + label;
    return lumeira::testing::call_in_page(
        view, "try { return String(await (async () => {" + body +
                  "})()); } catch (e) { return 'ERROR ' + e.message; }",
        5'000);
  }

  /// Waits until an expression in a window's page is truthy (across reloads).
  bool ready(const std::string& label, const std::string& expression, int wait_ms = 30'000) {
    // Only the exact text "true" counts. An error, a missing element, or a page that is reloading
    // returns something else and is retried until wait_ms runs out, 30 s by default.
    return spin_until([&] { return in(label, "return !!(" + expression + ")") == "true"; }, wait_ms);
  }

  Json saved() const {
    // Reads settings.json afresh on each call, so it sees what the application has written by
    // then.
    return Json::parse(lumeira::testing::read_file(data() / "settings.json"), nullptr, false);
  }
  std::string log() const { return base.log(); }

  /// The screen as it is now, as a PNG under artifacts/.
  void screenshot(const std::string& name) const {
    // Captures the whole root window of the X server at its full size.
    GdkWindow* root = gdk_get_default_root_window();
    lumeira::platform::ObjectPtr<GdkPixbuf> picture(gdk_pixbuf_get_from_window(
        root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root)));
    const auto artifacts = std::filesystem::path(LUMEIRA_SOURCE_DIR) / "artifacts";
    std::filesystem::create_directories(artifacts);
    // When the capture failed, nothing is saved and no failure is recorded.
    if (picture) gdk_pixbuf_save(picture.get(), (artifacts / name).c_str(), "png", nullptr, nullptr);
  }
};

/// A second of tone as an Ogg Vorbis file, as any person's own recording might be.
bool make_tone(const std::filesystem::path& path) {
  // Safe to call even if GStreamer was initialised earlier. audiotestsrc with num-buffers=40 ends
  // by itself, which sends EOS through the pipeline.
  gst_init(nullptr, nullptr);
  GError* error = nullptr;
  const std::string description =
      "audiotestsrc num-buffers=40 ! audioconvert ! vorbisenc ! oggmux ! filesink location=\"" +
      path.string() + "\"";
  GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
  if (pipeline == nullptr) {
    ADD_FAILURE() << (error ? error->message : "no pipeline");
    g_clear_error(&error);
    return false;
  }
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline);
  // Blocks for at most 10 s. A timeout yields no message, and an ERROR yields the wrong type; only
  // an EOS counts as made.
  GstMessage* message = gst_bus_timed_pop_filtered(
      bus, 10 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  const bool ended = message != nullptr && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
  if (message != nullptr) gst_message_unref(message);
  gst_object_unref(bus);
  // The pipeline is set to NULL before it is unreferenced, so filesink releases the file before
  // the test reads it.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  return ended;
}

/// Whether the primary sky page's prayers, as the native side holds them, are for a city.
bool prayers_for(const lumeira::app::App& app, const std::string& city) {
  // Only the first prayer's body is checked. An empty list counts as not for the city.
  const auto prayers = app.state->alerts.prayers();
  return !prayers.empty() && prayers.front().body.starts_with(city);
}

// main sets world before running the tests. A failed start fills exactly one of skipped or broken
// with why_not.
World* world = nullptr;
std::string skipped, broken;

class SettingsWindow : public ::testing::Test {
 protected:
  // Every test is skipped when the environment could not host the world. It fails when the world
  // broke in a usable environment.
  void SetUp() override {
    if (!skipped.empty()) GTEST_SKIP() << skipped;
    ASSERT_TRUE(broken.empty()) << broken;
  }
  World& w = *world;
};

TEST_F(SettingsWindow, ACitySearchedAndEnteredShowsOnEverySkyThenArabicReloadsEveryPage) {
  const std::string sky = w.sky();
  ASSERT_FALSE(sky.empty());
  // The desktop prefers dark colours, and the system look follows.
  EXPECT_EQ(w.in("settings", "return matchMedia('(prefers-color-scheme: dark)').matches"), "true");
  EXPECT_EQ(w.in("settings", "return getComputedStyle(document.body).backgroundColor"),
            "rgb(32, 32, 32)");
  // The search as typed: Change…, "Lond", Enter.
  ASSERT_EQ(w.in("settings",
                 "document.getElementById('change-city').click();"
                 "const field = document.getElementById('city-search');"
                 "field.value = 'Lond'; field.dispatchEvent(new Event('input'));"
                 "document.getElementById('city-search').dispatchEvent("
                 "  new KeyboardEvent('keydown', {key: 'Enter', bubbles: true}));"
                 "return 'typed'"),
            "typed");
  // The timer starts after the typed search, so took measures only the time until the new city
  // appears.
  const std::int64_t entered = now_ms();
  // The sky page tells the native side the day's prayers for the city it draws.
  const bool shown = spin_until([&] {
    return prayers_for(*w.app, "London") &&
           w.in("flyout", "return document.getElementById('place').textContent")
               .starts_with("London");
  });
  const std::int64_t took = now_ms() - entered;
  ASSERT_TRUE(shown) << w.in("flyout", "return document.getElementById('place').textContent");
  std::printf("London on the sky and in the flyout %lld ms after Enter\n", static_cast<long long>(took));
  // value() falls back to a null Json when cityId is absent, so get<std::int64_t>() on it does not
  // return LONDON.
  EXPECT_EQ(w.saved().value("cityId", Json()).get<std::int64_t>(), LONDON);
  EXPECT_EQ(w.in("settings", "return document.getElementById('city-secondary').textContent"),
            "London, United Kingdom");
  w.screenshot("settings-e2e-london.png");

  // Arabic: the language select saves, and every page reloads right to left.
  ASSERT_EQ(w.in("settings",
                 "const s = document.getElementById('language'); s.value = 'ar';"
                 "s.dispatchEvent(new Event('change')); return 'chosen'"),
            "chosen");
  // A non-empty title is required as well as rtl, so a page caught halfway through its reload does
  // not pass.
  for (const std::string& label : {std::string("settings"), sky, std::string("flyout")}) {
    EXPECT_TRUE(w.ready(label, "document.documentElement.dir === 'rtl' && document.title !== ''"))
        << label;
  }
  EXPECT_TRUE(w.ready("settings", "document.getElementById('page-title')?.textContent === 'عام'"));
  EXPECT_TRUE(w.ready("flyout", "document.getElementById('place').textContent.startsWith('لندن')"));
  EXPECT_TRUE(spin_until([&] { return prayers_for(*w.app, "لندن"); }))
      << "the sky page's notifications are not in Arabic";
  EXPECT_EQ(w.saved().value("language", ""), "ar");
  // The predicate is never true, so this is a 1.5 s wait before the screenshot.
  spin_until([] { return false; }, 1500);  // the sky's Arabic words drawn
  w.screenshot("settings-e2e-arabic.png");
}

TEST_F(SettingsWindow, AShortSoundFileIsTakenSavedAsTheOwnAdhanAndPlays) {
  const auto made = w.folder().path() / "beep.ogg";
  ASSERT_TRUE(make_tone(made));
  // The bytes are base64 encoded so they can be placed inside the script text; the length comes
  // from file_size.
  lumeira::platform::CharPtr base64(g_base64_encode(
      reinterpret_cast<const guchar*>(lumeira::testing::read_file(made).data()),
      std::filesystem::file_size(made)));

  ASSERT_EQ(w.in("settings", "document.getElementById('nav-prayer').click(); return 'shown'"), "shown");
  ASSERT_TRUE(w.ready("settings", "document.getElementById('adhan')"));
  // The file as the picker hands it to the page.
  ASSERT_EQ(w.in("settings",
                 "const bytes = Uint8Array.from(atob('" + std::string(base64.get()) +
                     "'), (c) => c.charCodeAt(0));"
                     "const files = new DataTransfer();"
                     "files.items.add(new File([bytes], 'beep.ogg', {type: 'audio/ogg'}));"
                     "const input = document.getElementById('sound-file');"
                     "input.files = files.files; input.dispatchEvent(new Event('change'));"
                     "return 'chosen'"),
            "chosen");
  // Up to 20 s. On failure the page's adhan note and the log are printed.
  ASSERT_TRUE(w.ready("settings", "document.getElementById('adhan').value === 'file'", 20'000))
      << w.in("settings", "return document.getElementById('adhan-note')?.textContent") << "\n"
      << w.log();
  // The copy is always named own-adhan.ogg, whatever the chosen file was called; the file name is
  // kept separately in settings as adhanFileName.
  const auto own = w.data() / lumeira::adhan::OWN_SOUND_FOLDER / "own-adhan.ogg";
  EXPECT_TRUE(std::filesystem::exists(own));
  EXPECT_EQ(std::filesystem::file_size(own), std::filesystem::file_size(made));
  const Json saved = w.saved();
  EXPECT_EQ(saved.value("adhan", ""), "file");
  EXPECT_EQ(saved.value("adhanFileName", ""), "beep.ogg");
  EXPECT_EQ(w.in("settings", "return document.querySelector('#adhan option[value=file]').textContent"),
            "Your file: beep.ogg");

  // Its play button plays the file, and stops it.
  ASSERT_EQ(w.in("settings", "document.getElementById('play').click(); return 'played'"), "played");
  ASSERT_TRUE(spin_until([&] { return lumeira::app::adhan_playing(*w.app); }, 10'000));
  // The player's source is the stored copy, not the file the test made.
  EXPECT_EQ(w.app->state->adhan->source(), own);
  EXPECT_TRUE(w.ready("settings", "document.getElementById('play').getAttribute('aria-label') === 'Stop adhan'"));
  ASSERT_EQ(w.in("settings", "document.getElementById('play').click(); return 'stopped'"), "stopped");
  EXPECT_TRUE(spin_until([&] { return !lumeira::app::adhan_playing(*w.app); }, 10'000));
}

TEST_F(SettingsWindow, TheStartAtLogInSwitchWritesAndRemovesTheAutostartEntry) {
  // This path is under the config folder that the on_bus callback set as XDG_CONFIG_HOME.
  const auto entry = w.config() / "autostart" / "com.lumeira.app.desktop";
  ASSERT_FALSE(std::filesystem::exists(entry));
  // Waits until the switch is enabled. On failure its secondary text is printed, which may give
  // the reason.
  ASSERT_TRUE(w.ready("settings", "document.getElementById('startup')?.disabled === false"))
      << w.in("settings", "return document.getElementById('startup-secondary')?.textContent");
  EXPECT_EQ(w.in("settings", "return document.getElementById('startup').getAttribute('aria-checked')"),
            "false");

  ASSERT_EQ(w.in("settings", "document.getElementById('startup').click(); return 'on'"), "on");
  ASSERT_TRUE(w.ready("settings", "document.getElementById('startup').getAttribute('aria-checked') === 'true'"));
  ASSERT_TRUE(std::filesystem::exists(entry));
  const std::string text = lumeira::testing::read_file(entry);
  EXPECT_NE(text.find("[Desktop Entry]"), std::string::npos) << text;
  // The entry runs this very program.
  EXPECT_NE(text.find("Exec=" + std::filesystem::read_symlink("/proc/self/exe").string()), std::string::npos)
      << text;

  ASSERT_EQ(w.in("settings", "document.getElementById('startup').click(); return 'off'"), "off");
  ASSERT_TRUE(w.ready("settings", "document.getElementById('startup').getAttribute('aria-checked') === 'false'"));
  EXPECT_FALSE(std::filesystem::exists(entry));
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing tests must not start the whole world, so it returns at once.
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  World made;
  world = &made;
  // When unusable() reports nothing, the environment was usable and the failure marks the tests
  // broken. Otherwise they are skipped with the reason.
  if (!made.start(argc, argv)) {
    (lumeira::testing::unusable().empty() ? broken : skipped) = made.why_not;
  }
  const int code = RUN_ALL_TESTS();
  // The world is ended only after all tests, since they share it.
  made.end();
  world = nullptr;
  return code;
}
