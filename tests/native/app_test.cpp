/*
 * Exercises the application core against a fake shell. A Harness builds an App whose data lives in
 * a temporary folder, records each hook, launch and sound stop into vectors, and registers the
 * core, page-report and alert command sets. Tests start it with run_startup and play_adhan, then
 * send commands through dispatch, whose answer callback the fake shell runs on the test's own
 * thread when drained. They check answers and error texts, the events the shell emits, the windows
 * it creates or presents, the order of hooks, the log file and the settings file on disk. Later
 * groups cover startup, activation arguments, quitting, settings changes and page reports reaching
 * the tray and the alerts.
 */
#include "app/app.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "fake_alerts.hpp"
#include "fake_shell.hpp"
#include "log/log.hpp"
#include "test_folder.hpp"
#include "web/pages.hpp"

namespace {

using lumeira::app::Answer;
using lumeira::app::App;
using lumeira::app::Call;
using lumeira::Json;
using lumeira::testing::FakeNotifier;
using lumeira::testing::FakeShell;
using lumeira::testing::FakeSound;
using lumeira::testing::read_file;
using lumeira::testing::TempFolder;

// An application on a fake shell with its data in a temporary folder.
struct Harness {
  // Declared first because members are built in declaration order and destroyed in reverse, so the
  // folder exists before the app receives its path and outlives everything that writes the log and
  // settings into it.
  TempFolder folder;
  // Made before the application, which reports into them until it is gone.
  std::vector<std::string> hooks_called;
  // Collects each Launch the app asks for through app.launch, so tests compare argv lists and no
  // program is really started.
  std::vector<lumeira::system::Launch> launched;
  // Tests read its created, presented, open and events lists and its exit code; queued interface
  // tasks run only when drain or drain_until is called.
  FakeShell shell;
  FakeSound sound;
  FakeNotifier notifier;
  // Declared after the shell, sound and notifier it is wired to, so those are built before the app
  // and destroyed after it.
  App app{shell, folder.path()};
  // Two worker threads on which dispatch runs async commands; declared last, so it is torn down
  // before the app.
  lumeira::app::WorkerPool pool{2};

  // With no settings text no file is written, so startup behaves as a first run: the welcome
  // window opens and a new install identifier is saved.
  explicit Harness(const char* settings_file = nullptr) {
    // Points the log at the temporary folder so log() can read it back; the destructor resets it
    // to nullopt before the folder is removed.
    lumeira::log::set_folder(folder.path());
    if (settings_file) lumeira::testing::write_file(folder.path() / "settings.json", settings_file);
    // Each call returns a closure that appends the given name to hooks_called; the name is kept as
    // a const char*, so it must outlive the closure, as the literals passed here do.
    auto note = [this](const char* name) { return [this, name] { hooks_called.push_back(name); }; };
    // The application's recording, and its media stack and notifications faked: stopping a
    // sound and replacing the schedule show in the calls too.
    std::filesystem::create_directories(folder.path() / "resources" / "adhan");
    // Only the file's presence matters: startup gives the adhan this path as its source, as
    // StartUpRunsItsStepsInOrder checks.
    lumeira::testing::write_file(folder.path() / "resources" / "adhan" / "adhan.ogg", "ogg");
    app.resource_folder = folder.path() / "resources";
    app.sound = &sound;
    app.notifier = &notifier;
    sound.on_stop = note("stop_adhan");
    notifier.on_replace = note("reschedule");
    app.hooks.create_tray = note("create_tray");
    app.hooks.start_shell_watch = note("start_shell_watch");
    app.hooks.place_wallpapers = note("place_wallpapers");
    app.hooks.start_sky_watch = note("start_sky_watch");
    app.hooks.start_pause_tick = note("start_pause_tick");
    app.hooks.show_flyout = note("show_flyout");
    app.hooks.hide_flyout = note("hide_flyout");
    app.hooks.restore_desktop_picture = note("restore_desktop_picture");
    // Language and desktop are fixed so answers that read them do not depend on the machine
    // running the tests.
    app.system_language = [] { return std::string("en"); };
    app.current_desktop = [] { return std::string("GNOME"); };
    // Replaces real process launching; open_windows_settings results are read back from the
    // launched vector.
    app.launch = [this](const lumeira::system::Launch& l) { launched.push_back(l); };
    // Fills app.commands by name; every test call below goes through these registrations and
    // dispatch.
    lumeira::app::register_core_commands(app);
    lumeira::app::register_page_reports(app);
    lumeira::app::register_alert_commands(app);
  }
  // Stops log writes into the temporary folder once this harness is gone.
  ~Harness() { lumeira::log::set_folder(std::nullopt); }

  /// Starts the application with its adhan sounding, so that a stop shows.
  void start(std::vector<std::string> args = {}) {
    // Playing the adhan after startup means a later stop produces a stop_adhan entry; draining,
    // then clearing events and hooks, leaves each test to see only what its own calls cause.
    lumeira::app::run_startup(app, args);
    lumeira::app::play_adhan(app);
    shell.drain();
    shell.events.clear();
    hooks_called.clear();
  }

  // The default label "settings" is one the shell accepts for every command used here; callers
  // pass another label to test the window checks.
  Answer call(std::string name, Json args = Json::object(), std::string label = "settings") {
    std::optional<Answer> answer;
    lumeira::app::dispatch(
        app.commands, pool, Call{std::move(name), std::move(args), std::move(label), std::nullopt},
        [&](Answer a) { answer = std::move(a); },
        [this](std::function<void()> task) { shell.run_on_ui(std::move(task)); });
    // Runs queued interface tasks until the answer arrives, which also waits for async commands
    // finishing on the pool; the dereference below relies on that.
    shell.drain_until([&] { return answer.has_value(); });
    return *answer;
  }

  // Reads the whole log file each time, so tests search it for whole lines by substring.
  std::string log() const { return read_file(folder.path() / "lumeira.log"); }
};

// Unknown names are quoted exactly, case and trailing space included; argument errors name the
// command and the key; a non-object argument list and a label not on the allowed list get their
// own messages.
TEST(Bridge, ShellErrorsNameTheCommandAndTheKey) {
  Harness h(R"({"onboarded": true})");
  h.start();
  struct Case {
    const char* name;
    Json args;
    std::string label;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"no_such_command", Json::object(), "settings", "unknown command \"no_such_command\""},
      {"Settings_get", Json::object(), "settings", "unknown command \"Settings_get\""},
      {"settings_get ", Json::object(), "settings", "unknown command \"settings_get \""},
      {"settings_set", Json::object(), "settings",
       "command settings_set: missing argument \"patch\""},
      {"log_line", Json{{"text", 5}}, "settings",
       "command log_line: argument \"text\" must be a string"},
      {"log_line", Json::object(), "settings", "command log_line: missing argument \"text\""},
      {"open_window", Json{{"kind", nullptr}}, "welcome",
       "command open_window: argument \"kind\" must be a string"},
      {"settings_get", Json::array(), "settings",
       "command settings_get: arguments must be a JSON object"},
      {"settings_get", Json::object(), "intruder",
       "command settings_get is not allowed from this window"},
      {"settings_get", Json::object(), "", "command settings_get is not allowed from this window"},
  };
  // Every case must fail with exactly the listed text, so the wording of these messages is part of
  // what the pages rely on.
  for (const auto& c : cases) {
    const auto answer = h.call(c.name, c.args, c.label);
    EXPECT_FALSE(answer.ok) << c.name;
    EXPECT_EQ(answer.error, c.error) << c.name;
  }
  // None of the rejected calls may create a window or emit an event.
  EXPECT_TRUE(h.shell.created.empty());
  EXPECT_TRUE(h.shell.events.empty());
}

// Whatever thread does a command's work, its one answer reaches the page from the
// user-interface thread (here: the test's own thread, which drains the fake shell).
TEST(Bridge, EveryKindOfCommandAnswersOnceFromTheInterfaceThread) {
  Harness h(R"({"onboarded": true})");
  h.start();
  using lumeira::app::Mode;
  using lumeira::app::Reply;
  // The test thread is the interface thread here, because it is the one that drains the fake
  // shell.
  const auto ui_thread = std::this_thread::get_id();
  std::thread::id worker;
  // A ui-mode command that echoes its arguments, so the answer body is the arguments' JSON.
  h.app.commands.add("now", Mode::ui, [](const Call& c) { return Json(c.args); });
  // Records which thread ran it; the final check shows async work left the interface thread.
  h.app.commands.add("away", Mode::async, [&](const Call&) {
    worker = std::this_thread::get_id();
    return Json("done away");
  });
  // A later command gets a Reply to call when ready; arg_string throws when "v" is not a string,
  // and that failure becomes the fourth case's error text.
  h.app.commands.add_later("soon", [&](const Call& c, Reply reply) {
    const auto value = lumeira::app::arg_string(c, "v");
    h.shell.run_on_ui([reply, value] { reply(Answer::of(value)); });
  });
  // A CommandError thrown by the handler becomes the answer's error as given, "denied", with no
  // command prefix.
  h.app.commands.add_later("refuses", [](const Call&, Reply) {
    throw lumeira::app::CommandError{"denied"};
  });
  struct Case {
    const char* name;
    Json args;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"now", Json{{"a", 1}}, R"({"a":1})"},
      {"away", Json::object(), R"("done away")"},
      {"soon", Json{{"v", "later"}}, R"("later")"},
      {"soon", Json{{"v", 1}}, R"(command soon: argument "v" must be a string)"},
      {"refuses", Json::object(), "denied"},
  };
  // A fresh vector per case, so a second answer from any command would be counted.
  for (const auto& c : cases) {
    std::vector<std::pair<Answer, std::thread::id>> answers;
    lumeira::app::dispatch(
        h.app.commands, h.pool, Call{c.name, c.args, "settings", std::nullopt},
        [&](Answer a) { answers.emplace_back(std::move(a), std::this_thread::get_id()); },
        [&](std::function<void()> task) { h.shell.run_on_ui(std::move(task)); });
    // Waits for the first answer, then drains once more so a stray second answer would also arrive
    // before the count is checked.
    h.shell.drain_until([&] { return !answers.empty(); });
    h.shell.drain();
    ASSERT_EQ(answers.size(), 1u) << c.name;
    EXPECT_EQ(answers[0].first.body(), c.body) << c.name;
    EXPECT_EQ(answers[0].second, ui_thread) << c.name;
  }
  // Default-constructed ids compare unequal to any running thread, so this also fails if "away"
  // never ran.
  EXPECT_NE(worker, ui_thread);
}

// Labels starting with "sky-" and the exact window names pass; a bare "sky", a different case, an
// added suffix or an unknown name do not.
TEST(Bridge, EveryWindowLabelPatternMayCall) {
  Harness h;
  h.start();
  for (const char* label :
       {"sky-0", "sky-DP-1", "flyout", "settings", "feedback", "report", "welcome"})
    EXPECT_TRUE(h.call("settings_get", Json::object(), label).ok) << label;
  for (const char* label : {"sky", "Settings", "flyout2", "devtools"})
    EXPECT_FALSE(h.call("settings_get", Json::object(), label).ok) << label;
}

// The answer is the store's record in compact form, with keys in a fixed order beginning
// onboarded, language, cityId.
TEST(Bridge, SettingsCommandsAnswerTheRecordInOrderAndAnnounceOnlyChanges) {
  Harness h;
  h.start();
  const auto get = h.call("settings_get");
  ASSERT_TRUE(get.ok);
  EXPECT_EQ(get.body(), lumeira::settings::to_compact(h.app.store->get()));
  EXPECT_TRUE(get.body().starts_with(R"({"onboarded":false,"language":"system","cityId":null,)"));

  // An empty patch, and one whose only value is of the wrong type, both answer the unchanged
  // record and emit no event.
  const auto unchanged = h.call("settings_set", Json{{"patch", Json::object()}});
  EXPECT_EQ(unchanged.body(), get.body());
  const auto invalid = h.call("settings_set", Json{{"patch", Json{{"cityId", "42"}}}});
  EXPECT_EQ(invalid.body(), get.body());
  EXPECT_TRUE(h.shell.events.empty());

  // The extra top-level "other" argument is ignored; only "patch" is read.
  const auto changed =
      h.call("settings_set", Json{{"patch", Json{{"cityId", 360630}}}, {"other", 1}});
  ASSERT_TRUE(changed.ok);
  EXPECT_EQ(changed.value["cityId"], 360630);
  ASSERT_EQ(h.shell.events.size(), 1u);
  EXPECT_EQ(h.shell.events[0].name, "lumeira://settings");
  EXPECT_EQ(h.shell.events[0].payload, changed.body());
  EXPECT_FALSE(h.shell.events[0].label);  // every window
  // The change is also written to settings.json, not only held in the store.
  EXPECT_EQ(lumeira::settings::read_record(read_file(h.folder.path() / "settings.json"))->cityId,
            360630u);
}

TEST(Bridge, AppConfigLogLineAndTakeCrash) {
  Harness h;
  h.start();
  // An empty override falls back to system_language, so the answer reports "ar".
  h.app.state->facts.language_override = "";
  h.app.system_language = [] { return std::string("ar"); };
  h.app.state->facts.os_version = "Debian GNU/Linux 12 (bookworm)";
  EXPECT_EQ(
      h.call("app_config").body(),
      R"({"language":"ar","version":")" + std::string(lumeira::APP_VERSION) +
          R"(","windowsBuild":null,"arch":")" + std::string(lumeira::system::build_arch()) +
          R"j(","packaged":false,"direct":true,"osVersion":"Debian GNU/Linux 12 (bookworm)"})j");

  // Each letter is two bytes in UTF-8, so 600 letters make 1200 bytes; substr(0, 1000) keeps 500
  // letters, and the search shows the log line carries the text cut at 1000 bytes, followed
  // directly by the newline.
  std::string arabic;
  for (int i = 0; i < 600; ++i) arabic += "ل";
  // An unknown level still logs the line and answers null.
  EXPECT_EQ(h.call("log_line", Json{{"text", arabic}, {"level", "x"}}).body(), "null");
  EXPECT_NE(h.log().find(" " + arabic.substr(0, 1000) + "\n"), std::string::npos);

  // The crash record is handed over once: the first take_crash answers its contents and the second
  // answers null.
  lumeira::testing::write_file(h.folder.path() / "crash.json",
                               R"({"message":"m","location":"src/a.cpp:3","app_version":"0.1.0"})");
  EXPECT_EQ(h.call("take_crash").body(),
            R"({"message":"m","location":"src/a.cpp:3","app_version":"0.1.0"})");
  EXPECT_EQ(h.call("take_crash").body(), "null");
}

// Page names must match exactly; a different case, a prefixed form, an empty name or a trailing
// space answer null and launch nothing.
TEST(Bridge, OpenWindowsSettingsStartsOnlyKnownPages) {
  Harness h;
  h.start();
  for (const char* page : {"Notifications", "ms-settings:notifications", "", "update "})
    EXPECT_EQ(h.call("open_windows_settings", Json{{"page", page}}).body(), "null");
  EXPECT_TRUE(h.launched.empty());
  // The first known page launches a settings program with the page as its argument; "update" opens
  // a web page through xdg-open.
  h.call("open_windows_settings", Json{{"page", "notifications"}});
  h.call("open_windows_settings", Json{{"page", "update"}});
  ASSERT_EQ(h.launched.size(), 2u);
  EXPECT_EQ(h.launched[0].argv,
            (std::vector<std::string>{"gnome-control-center", "notifications"}));
  EXPECT_EQ(h.launched[1].argv,
            (std::vector<std::string>{"xdg-open", "https://lumeira.app/linux/"}));
}

// page_window maps each kind to its label, page, title and sizes; "report" shares the feedback
// page with a "?report" query and a taller window.
TEST(PageWindows, KindsTitlesAndSizes) {
  struct Case {
    const char* kind;
    const char* page;
    const char* title;
    int w, h, min_w, min_h;
    bool resizable;
  };
  // Only settings is resizable; every kind has a minimum height of 480.
  const Case cases[] = {
      {"settings", "desktop/settings.html", "Lumeira Settings", 860, 660, 560, 480, true},
      {"feedback", "desktop/feedback.html", "Lumeira", 520, 600, 520, 480, false},
      {"report", "desktop/feedback.html?report", "Lumeira", 520, 720, 520, 480, false},
      {"welcome", "desktop/onboarding.html", "Lumeira", 720, 720, 560, 480, false},
  };
  for (const auto& c : cases) {
    const auto design = lumeira::app::page_window(c.kind);
    ASSERT_TRUE(design) << c.kind;
    EXPECT_EQ(design->label, c.kind);
    EXPECT_EQ(design->page, c.page);
    EXPECT_EQ(design->title, c.title);
    EXPECT_EQ(std::tie(design->width, design->height, design->min_width, design->min_height,
                       design->resizable),
              std::tie(c.w, c.h, c.min_w, c.min_h, c.resizable))
        << c.kind;
  }
  // Kinds match exactly, and window labels that are not page kinds, such as flyout and sky ones,
  // give no design.
  for (const char* other : {"Settings", "flyout", "sky-0", "", "settings "})
    EXPECT_FALSE(lumeira::app::page_window(other)) << other;
  // The pages a person needs from the first start are carried.
  for (const char* kind : {"settings", "welcome"})
    EXPECT_TRUE(lumeira::web::is_served(lumeira::app::page_window(kind)->page)) << kind;
  // is_served answers only for pages the executable carries; a path climbing with ".." is not
  // served.
  EXPECT_FALSE(lumeira::web::is_served("desktop/nothing.html"));
  EXPECT_FALSE(lumeira::web::is_served("../desktop/settings.html"));
}

// Covers reuse of an open window, finishing the welcome step, and failures that are logged rather
// than answered as errors.
TEST(PageWindows, OpenReusesFinishWelcomeAndFailures) {
  Harness h(R"({"onboarded": true})");
  h.start();
  EXPECT_TRUE(h.shell.created.empty());

  // flyout is not a page kind, so the call answers null and no window is made.
  EXPECT_EQ(h.call("open_window", Json{{"kind", "flyout"}}).body(), "null");
  EXPECT_TRUE(h.shell.created.empty());  // not a page kind

  // The second open presents the existing window instead of making another; making a window does
  // not itself add to presented.
  h.call("open_window", Json{{"kind", "settings"}});
  h.call("open_window", Json{{"kind", "settings"}});
  EXPECT_EQ(h.shell.presented, std::vector<std::string>{"settings"});
  // A window is made only for a page the executable carries; any other is said in the log.
  std::size_t made = 1;
  // Whether these pages are carried depends on the build, so the expected window count and log
  // line branch on is_served.
  for (const char* kind : {"feedback", "report", "welcome"}) {
    h.call("open_window", Json{{"kind", kind}}, "feedback");
    const auto page = lumeira::app::page_window(kind)->page;
    const bool served = lumeira::web::is_served(page);
    if (served) ++made;
    ASSERT_EQ(h.shell.created.size(), made) << kind;
    if (served) {
      EXPECT_EQ(h.shell.created.back().page, page);
    }
    // A log line naming the kind appears exactly when the page is missing and no window was made.
    EXPECT_EQ(h.log().find(" " + std::string(kind) + " window not made: no page\n") !=
                  std::string::npos,
              !served)
        << kind;
  }
  // Each opening closes the flyout first, whatever the kind.
  EXPECT_EQ(std::count(h.hooks_called.begin(), h.hooks_called.end(), "hide_flyout"), 6);
  // Removing the welcome window first shows that finish_welcome does not need one to exist.
  h.shell.destroy_window("welcome");

  h.hooks_called.clear();
  // Worked count for the assertion above: one flyout call, two settings calls and three loop calls
  // give six hide_flyout entries.
  EXPECT_EQ(h.call("finish_welcome", Json::object(), "welcome").body(), "null");
  EXPECT_EQ(h.hooks_called,
            std::vector<std::string>{"show_flyout"});  // even without a welcome window

  // refuse makes the fake shell fail window creation with this text, which is then logged after
  // the kind.
  h.shell.refuse = "no display";
  h.call("open_window", Json{{"kind", "welcome"}}, "flyout");
  EXPECT_NE(h.log().find(" welcome window not made: no display\n"), std::string::npos);
}

// A named page goes into the settings URL as a "page" query; once open, later names are sent to
// the window as an event.
TEST(PageWindows, SettingsOpensAtANamedPageAndAnOpenOneTurnsToIt) {
  Harness h(R"({"onboarded": true})");
  h.start();
  // With no settings window yet, the window is created directly at the named page.
  h.call("open_window", Json{{"kind", "settings"}, {"page", "prayer"}});
  ASSERT_EQ(h.shell.created.size(), 1u);
  EXPECT_EQ(h.shell.created[0].page, "desktop/settings.html?page=prayer");
  EXPECT_EQ(h.shell.created[0].label, "settings");

  h.shell.events.clear();
  // Each of these three calls presents the open window; only "about" emits an event, while "../x"
  // and no page emit none.
  h.call("open_window", Json{{"kind", "settings"}, {"page", "about"}});
  h.call("open_window", Json{{"kind", "settings"}, {"page", "../x"}});
  h.call("open_window", Json{{"kind", "settings"}});
  EXPECT_EQ(h.shell.created.size(), 1u);
  EXPECT_EQ(h.shell.presented.size(), 3u);
  // The event is addressed to the settings window alone, unlike the settings broadcast.
  ASSERT_EQ(h.shell.events.size(), 1u);  // only a page of its own turns it
  EXPECT_EQ(h.shell.events[0].name, "lumeira://settings-page");
  EXPECT_EQ(h.shell.events[0].payload, "\"about\"");
  EXPECT_EQ(h.shell.events[0].label, std::optional<std::string>("settings"));

  // Any other page, or a page for another kind, opens the window as it is.
  h.shell.destroy_window("settings");
  // Page names are case-sensitive: "Prayer" opens the plain settings page, and a page given with
  // the welcome kind is ignored.
  h.call("open_window", Json{{"kind", "settings"}, {"page", "Prayer"}});
  h.call("open_window", Json{{"kind", "welcome"}, {"page", "prayer"}});
  ASSERT_EQ(h.shell.created.size(), 3u);
  EXPECT_EQ(h.shell.created[1].page, "desktop/settings.html");
  EXPECT_EQ(h.shell.created[2].page, "desktop/onboarding.html");
}

// A first run with no settings file: the steps must run in this order, ending with the welcome
// window rather than the flyout.
TEST(Lifecycle, StartUpRunsItsStepsInOrder) {
  Harness h;
  // The stop argument in odd case with trailing slashes still counts as a stop once normalised,
  // and is logged after the starting line.
  lumeira::app::run_startup(h.app, {"--x", "LUMEIRA:STOP//"});
  EXPECT_EQ(h.hooks_called,
            (std::vector<std::string>{"create_tray", "start_shell_watch", "place_wallpapers",
                                      "start_sky_watch", "start_pause_tick", "hide_flyout"}));
  // The adhan has the packaged recording to play, and the prayer clock runs.
  ASSERT_TRUE(h.app.state->adhan);
  EXPECT_EQ(h.app.state->adhan->source(), h.folder.path() / "resources" / "adhan" / "adhan.ogg");
  EXPECT_TRUE(h.app.state->prayer_clock);
  // Not onboarded, so startup opens the welcome window.
  ASSERT_EQ(h.shell.created.size(), 1u);  // first run: the welcome window
  EXPECT_EQ(h.shell.created[0].label, "welcome");
  const std::string log = h.log();
  const auto starting =
      log.find(" Lumeira " + std::string(lumeira::APP_VERSION) + " starting\n");
  const auto stopped = log.find(" adhan stopped from the notification\n");
  ASSERT_NE(starting, std::string::npos);
  ASSERT_NE(stopped, std::string::npos);
  EXPECT_LT(starting, stopped);
  // The first start writes the settings file with a new install identifier.
  const auto saved = lumeira::settings::read_record(read_file(h.folder.path() / "settings.json"));
  ASSERT_TRUE(saved);
  // The identifier is saved as 32 characters.
  EXPECT_EQ(saved->installId.size(), 32u);

  // With onboarded set, startup makes no window and shows the flyout last.
  Harness onboarded(R"({"onboarded": true})");
  lumeira::app::run_startup(onboarded.app, {"lumeira:open"});
  EXPECT_TRUE(onboarded.shell.created.empty());
  EXPECT_EQ(onboarded.hooks_called.back(), "show_flyout");
}

// Activation arguments are compared after normalising; only exact open and stop forms count, and a
// later launch's arguments act on the running app.
TEST(Lifecycle, ActivationArgumentsAndSecondLaunch) {
  using lumeira::app::normalise_argument;
  // Normalising lowercases ASCII letters and strips trailing slashes only; a slash inside is kept,
  // and a lone slash becomes empty.
  EXPECT_EQ(normalise_argument("LUMEIRA:STOP/"), "lumeira:stop");
  EXPECT_EQ(normalise_argument("Lumeira:Open///"), "lumeira:open");
  EXPECT_EQ(normalise_argument("lumeira:stop/x"), "lumeira:stop/x");
  EXPECT_EQ(normalise_argument("/"), "");
  // The full-width first letter is left as it is while the rest is lowercased, so the result no
  // longer matches the stop form.
  EXPECT_EQ(normalise_argument("ＬUMEIRA:STOP"), "Ｌumeira:stop");  // ASCII letters only

  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> hooks;
    bool logged;
  };
  // A stop anywhere in the list wins over open; "stopp" and a leading space are not stops and fall
  // back to showing the flyout.
  const std::vector<Case> cases = {
      {{}, {"show_flyout"}, false},
      {{"lumeira:open"}, {"show_flyout"}, false},
      {{"LUMEIRA:STOP/"}, {"stop_adhan"}, true},
      {{"lumeira:open", "lumeira:stop"}, {"stop_adhan"}, true},
      {{"lumeira:stopp"}, {"show_flyout"}, false},
      {{" lumeira:stop"}, {"show_flyout"}, false},
      // What a hand-over carries: more than fits a message, and an argument far too long.
      {std::vector<std::string>(70, "--x"), {"show_flyout"}, false},
      {{std::string(70'000, 'x'), "lumeira:open", "Lumeira:Stop" + std::string(70'000, '/')},
       {"stop_adhan"},
       true},
  };
  for (const auto& c : cases) {
    // A later launch hands over only its activation arguments, and they mean the same there.
    const auto handed = lumeira::app::activation_arguments(c.args);
    EXPECT_LE(handed.size(), 2u);
    // Both the raw list and the handed-over list must produce the same hooks and log line, each in
    // a fresh harness.
    for (const auto& args : {c.args, handed}) {
      Harness h(R"({"onboarded": true})");
      h.start();
      lumeira::app::second_launch(h.app, args);
      EXPECT_EQ(h.hooks_called, c.hooks) << (c.args.empty() ? "(none)" : c.args[0].substr(0, 20));
      EXPECT_EQ(h.log().find("adhan stopped from the notification") != std::string::npos,
                c.logged);
    }
  }
  // Unknown arguments are dropped and the repeated open form appears once; stop comes before open
  // in the result though it came second in the input.
  EXPECT_EQ(lumeira::app::activation_arguments({"LUMEIRA:OPEN/", "x", "lumeira:stop//", "lumeira:open"}),
            (std::vector<std::string>{"lumeira:stop", "lumeira:open"}));
}

// With an exit code the process may always end; with none, as when the last window closes, only if
// the second argument is true.
TEST(Lifecycle, OnlyQuitEndsTheProcess) {
  using lumeira::app::may_exit;
  EXPECT_TRUE(may_exit(0, false));
  EXPECT_TRUE(may_exit(0, true));
  EXPECT_FALSE(may_exit(std::nullopt, false));  // the last window closed
  EXPECT_TRUE(may_exit(std::nullopt, true));

  Harness h(R"({"onboarded": true})");
  h.start();
  h.call("open_window", Json{{"kind", "settings"}});
  h.call("open_window", Json{{"kind", "feedback"}});
  h.hooks_called.clear();
  // quit_app answers first; the exit itself waits on the interface queue.
  const auto answer = h.call("quit_app");
  EXPECT_EQ(answer.body(), "null");
  EXPECT_FALSE(h.shell.exit_code);  // the answer goes out first
  h.shell.drain();
  EXPECT_EQ(h.shell.exit_code, 0);
  // Draining ran the exit: all windows are closed, quitting is set and the adhan stops before the
  // desktop picture is restored.
  EXPECT_TRUE(h.shell.open.empty());
  EXPECT_TRUE(h.app.state->quitting.load());
  EXPECT_EQ(h.hooks_called, (std::vector<std::string>{"stop_adhan", "restore_desktop_picture"}));
}

// An icon that keeps what it was last given.
struct FakeIcon : lumeira::tray::TrayIcon {
  // Every tooltip and menu the tray sets is appended, so tests count rebuilds and read the latest.
  std::vector<std::string> tooltips;
  std::vector<std::vector<lumeira::tray::MenuItem>> menus;
  void set_tooltip(const std::string& text) override { tooltips.push_back(text); }
  void set_menu(const std::vector<lumeira::tray::MenuItem>& items) override {
    menus.push_back(items);
  }
  // No rectangle, so nothing in these tests depends on where the icon sits.
  std::optional<lumeira::tray::IconRect> rectangle() override { return std::nullopt; }
};

// The menu's item ids and words, "-" for a separator and "[x]"/"[ ]" before a check item.
std::vector<std::string> menu_words(const std::vector<lumeira::tray::MenuItem>& items) {
  using Kind = lumeira::tray::MenuItem::Kind;
  // Turns a menu into comparable strings, e.g. an unchecked mute item becomes "[ ] mute: "
  // followed by its label.
  std::vector<std::string> out;
  for (const auto& item : items) {
    if (item.kind == Kind::separator) {
      out.push_back("-");
    } else {
      out.push_back((item.kind == Kind::check ? (item.checked ? "[x] " : "[ ] ") : "") + item.id +
                    ": " + item.label);
    }
  }
  return out;
}

// What a change of settings sets off, in order: a patch that changes nothing sets off
// nothing, and any change refreshes the tray menu and is announced to every window. Each case
// starts with the adhan sounding, so that a stop shows.
TEST(ApplySettings, EffectsFollowWhatChangedInOrder) {
  // Each case starts from its own settings file, applies one patch directly through
  // apply_settings, and checks hooks, adhan source, events and menu rebuilds.
  struct Case {
    const char* name;
    const char* start;  // patch applied first, through the store alone
    const char* patch;
    std::vector<std::string> calls;
    const char* source = "adhan.ogg";  // what the adhan plays afterwards; "" for nothing
    bool announced = false;            // implied by any call
  };
  // Patches that are not objects, wrongly typed values, equal values and unknown keys change
  // nothing; a city change is announced without calling any hook.
  const std::vector<Case> cases = {
      {"empty patch", "{}", "{}", {}},
      {"array patch", "{}", "[1]", {}},
      {"string patch", "{}", R"("onboarded")", {}},
      {"cityId as a string", "{}", R"({"cityId": "42"})", {}},
      {"fraction", "{}", R"({"hijriAdjustmentDays": 1.5})", {}},
      {"language outside its list while system", "{}", R"({"language": "fr"})", {}},
      {"same value", R"({"onboarded": true})", R"({"onboarded": true})", {}},
      {"unknown key only", "{}", R"({"volume": 3})", {}},
      {"city", "{}", R"({"cityId": 42})", {}, "adhan.ogg", true},
      {"adhan", "{}", R"({"adhan": "off"})", {"stop_adhan", "reschedule"}, ""},
      {"own sound", "{}", R"({"adhan": "file"})", {"stop_adhan", "reschedule"}, "own-adhan.mp3"},
      {"adhan file name", R"({"adhan": "file"})", R"({"adhanFileName": "a.mp3"})",
       {"stop_adhan"}, "own-adhan.mp3"},
      {"prayer times off stops the adhan", "{}", R"({"showPrayerTimes": false})",
       {"stop_adhan", "reschedule"}},
      {"notifications off reschedules without stopping", "{}", R"({"notificationsOn": false})",
       {"reschedule"}},
      {"mute in the future stops", "{}", R"({"muteUntilMs": 2000000})",
       {"stop_adhan", "reschedule"}},
      {"mute in the past does not stop", "{}", R"({"muteUntilMs": 5})", {"reschedule"}},
      {"mute cleared", R"({"muteUntilMs": 2000000})", R"({"muteUntilMs": null})", {"reschedule"}},
      {"battery", "{}", R"({"pauseOnBattery": true})", {"evaluate_pause"}},
      {"wallpaper", "{}", R"({"showsWallpaper": false})", {"evaluate_pause"}},
      {"everything at once", "{}",
       R"({"adhan": "file", "showPrayerTimes": false, "showsWallpaper": false})",
       {"stop_adhan", "reschedule", "evaluate_pause"}, "own-adhan.mp3"},
  };
  // The mute cases rest on the clock set below: with now at 1,000,000 ms, a mute until 2,000,000
  // is still ahead and stops the adhan, while one until 5 has passed and only reschedules.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h(c.start);  // the settings file it starts with
    // The own sound lives in the data folder's adhan directory; cases choosing "file" expect the
    // adhan to play it afterwards.
    std::filesystem::create_directories(h.folder.path() / "adhan");
    lumeira::testing::write_file(h.folder.path() / "adhan" / "own-adhan.mp3", "mp3");
    h.start();
    auto icon = std::make_shared<FakeIcon>();
    h.app.tray.set_icon(icon);
    // A fixed clock, so the mute cases fall before or after it as the table expects.
    h.app.now_ms = [] { return std::int64_t{1'000'000}; };
    // Set after start, so startup's own evaluation is not recorded.
    h.app.hooks.evaluate_pause = [&] { h.hooks_called.push_back("evaluate_pause"); };

    const auto before = h.app.store->get();
    // Called directly rather than as a command, so the returned record can be compared with the
    // store.
    const auto after = lumeira::app::apply_settings(h.app, Json::parse(c.patch));
    h.shell.drain();
    EXPECT_EQ(h.hooks_called, c.calls);
    EXPECT_TRUE(after == h.app.store->get());
    const auto source = h.app.state->adhan->source();
    // An unset source is compared as "", which is what the "adhan off" case expects.
    EXPECT_EQ(source ? source->filename().string() : "", c.source);
    // The adhan's stop is heard first, then the new record.
    const bool stopped = !c.calls.empty() && c.calls[0] == "stop_adhan";
    const bool announced = c.announced || !c.calls.empty();
    std::vector<std::string> heard;
    for (const auto& e : h.shell.events) {
      EXPECT_FALSE(e.label);
      heard.push_back(e.name + " " + e.payload);
    }
    std::vector<std::string> expected;
    if (stopped) expected.push_back("lumeira://adhan false");
    if (announced) expected.push_back("lumeira://settings " + lumeira::settings::to_compact(after));
    EXPECT_EQ(heard, expected);
    // The tray menu is rebuilt once for each event heard, so a stop plus a change gives two
    // rebuilds.
    EXPECT_EQ(icon->menus.size(), expected.size());
    if (!announced) {
      EXPECT_TRUE(before == after);
    }
  }
}

// With every hook cleared, apply_settings must still store the change instead of failing on an
// empty function.
TEST(ApplySettings, MissingHooksAreSkipped) {
  Harness h(R"({"onboarded": true})");
  h.start();
  // Resets all hooks to empty functions, including those the harness set.
  h.app.hooks = {};
  const auto after =
      lumeira::app::apply_settings(h.app, Json{{"adhan", "off"}, {"pauseOnBattery", true}});
  EXPECT_EQ(after.adhan, "off");
  EXPECT_TRUE(after.pauseOnBattery);
}

// The title with "&" and angle brackets must reach the alerts unchanged, and the unknown "extra"
// key is ignored.
const char* const CAIRO_PRAYERS = R"({"prayers":[
  {"prayer":"fajr","title":"Fajr","atMs":1765597980000,"body":"Cairo · 5:13 AM"},
  {"prayer":"dhuhr","title":"Dhuhr & <noon>","atMs":1765619460000,"body":"Cairo · 11:51 AM"}],
  "stopLabel":"Stop adhan","muteEndMs":1765663200000,"extra":[1]})";

// Every argument is checked before anything is replaced, so a failing call leaves the held
// prayers, label and mute end as they were.
TEST(PageReports, SetPrayersReplacesTheAlertsOnlyWhenEveryArgumentReads) {
  Harness h(R"({"onboarded": true})");
  h.start();
  const auto reschedules = [&] { return h.notifier.schedules.size(); };
  // A reference into the live state, so each later check reads what the commands have stored.
  const auto& alerts = h.app.state->alerts;
  EXPECT_TRUE(alerts.prayers().empty());
  EXPECT_EQ(alerts.mute_end_ms(), 0);

  // Sent with a sky label, one of the windows allowed to report prayers.
  auto answer = h.call("set_prayers", Json::parse(CAIRO_PRAYERS), "sky-1-0");
  EXPECT_EQ(answer.body(), "null");
  using lumeira::adhan::Prayer;
  const std::vector<Prayer> cairo = {
      {"fajr", 1765597980000, "Fajr", "Cairo · 5:13 AM"},
      {"dhuhr", 1765619460000, "Dhuhr & <noon>", "Cairo · 11:51 AM"}};
  EXPECT_EQ(alerts.prayers(), cairo);
  EXPECT_EQ(alerts.stop_label(), "Stop adhan");
  EXPECT_EQ(alerts.mute_end_ms(), 1765663200000);
  // A successful call replaces the scheduled notifications once.
  EXPECT_EQ(reschedules(), 1u);

  // Each malformed call fails naming the key, and what was held stays.
  const std::vector<std::pair<const char*, const char*>> bad = {
      {R"({"prayers":[{"prayer":"fajr","title":"F","atMs":1.5,"body":""}],"stopLabel":"",
          "muteEndMs":0})",
       "command set_prayers: argument \"prayers[0].atMs\" must be an integer"},
      {R"({"prayers":[{"prayer":"fajr","title":"F","atMs":1,"body":""},
          {"prayer":"asr","title":"A","atMs":2}],"stopLabel":"","muteEndMs":0})",
       "command set_prayers: missing argument \"prayers[1].body\""},
      {R"({"prayers":[{"prayer":"fajr","title":"F","atMs":"1","body":""}],"stopLabel":"",
          "muteEndMs":0})",
       "command set_prayers: argument \"prayers[0].atMs\" must be an integer"},
      {R"({"prayers":["fajr"],"stopLabel":"","muteEndMs":0})",
       "command set_prayers: argument \"prayers[0]\" must be an object"},
      {R"({"prayers":[{"prayer":null,"title":"F","atMs":1,"body":""}],"stopLabel":"",
          "muteEndMs":0})",
       "command set_prayers: argument \"prayers[0].prayer\" must be a string"},
      {R"({"prayers":[],"stopLabel":"","muteEndMs":2.5})",
       "command set_prayers: argument \"muteEndMs\" must be an integer"},
      {R"({"prayers":[],"stopLabel":7,"muteEndMs":0})",
       "command set_prayers: argument \"stopLabel\" must be a string"},
      {R"({"prayers":{},"stopLabel":"","muteEndMs":0})",
       "command set_prayers: argument \"prayers\" must be an array"},
      {R"({"stopLabel":"","muteEndMs":0})", "command set_prayers: missing argument \"prayers\""},
  };
  // Errors name the failing path with its index, such as prayers[1].body; a fraction or a numeric
  // string is not an integer.
  for (const auto& [args, error] : bad) {
    answer = h.call("set_prayers", Json::parse(args), "sky-1-0");
    EXPECT_FALSE(answer.ok) << args;
    EXPECT_EQ(answer.error, error);
  }
  // Nine failed calls later the earlier list, label and mute end are all still held and nothing
  // was rescheduled.
  EXPECT_EQ(alerts.prayers(), cairo);
  EXPECT_EQ(alerts.stop_label(), "Stop adhan");
  EXPECT_EQ(alerts.mute_end_ms(), 1765663200000);
  EXPECT_EQ(reschedules(), 1u);

  // The empty list (prayer times off) replaces the day's list; times before 1970 are kept.
  answer =
      h.call("set_prayers",
             Json::parse(R"({"prayers":[],"stopLabel":"إيقاف الأذان","muteEndMs":-5})"), "sky-1-0");
  // An empty list and a negative mute end are both accepted and replace what was held, with a
  // second reschedule.
  EXPECT_TRUE(answer.ok);
  EXPECT_TRUE(alerts.prayers().empty());
  EXPECT_EQ(alerts.stop_label(), "إيقاف الأذان");
  EXPECT_EQ(alerts.mute_end_ms(), -5);
  EXPECT_EQ(reschedules(), 2u);
}

// Labels and tooltip are kept by the tray whether or not an icon exists, and the menu is rebuilt
// from the labels and current state.
TEST(PageReports, TooltipAndLabelsReachTheIconAndTheMenuFollowsTheState) {
  Harness h(R"({"onboarded": true})");
  h.start();
  const Json arabic = Json::parse(R"({"labels":{"open":"فتح لوميرا","mute":"كتم اليوم",
      "settings":"الإعدادات…","feedback":"إرسال ملاحظات…","quit":"إنهاء لوميرا",
      "stopAdhan":"إيقاف الأذان"}})");

  // Before the icon exists both are accepted; the words are kept for it.
  EXPECT_TRUE(h.call("set_tooltip", Json{{"text", "Asr in 1:29"}}, "sky-1-0").ok);
  // Without an icon the labels are still stored and can be read back.
  EXPECT_TRUE(h.call("set_labels", arabic, "sky-1-0").ok);
  EXPECT_EQ(h.app.tray.labels().open, "فتح لوميرا");
  // Setting an empty label record brings back default English words, such as "Settings" with an
  // ellipsis.
  h.app.tray.set_labels({});
  EXPECT_EQ(h.app.tray.labels().settings, "Settings\u2026");

  // Stops the adhan and drains so the menu built next has no stop item.
  h.app.state->adhan->stop();
  h.shell.drain();
  // Attaching the icon gives it no tooltip or menu by itself: the counts checked below come only
  // from the calls that follow.
  auto icon = std::make_shared<FakeIcon>();
  h.app.tray.set_icon(icon);
  std::int64_t now = 1765600000000;
  h.app.now_ms = [&] { return now; };

  EXPECT_EQ(h.call("set_tooltip", Json{{"text", "Asr in 1:29"}}, "sky-1-0").body(), "null");
  // Only the tooltip sent after the icon exists reached it; the earlier one was not replayed.
  EXPECT_EQ(icon->tooltips, std::vector<std::string>{"Asr in 1:29"});
  EXPECT_EQ(h.call("set_tooltip", Json{{"text", 3}}, "sky-1-0").error,
            "command set_tooltip: argument \"text\" must be a string");

  // A valid label record rebuilds the menu once; mute is an unchecked check item and a separator
  // precedes quit.
  EXPECT_TRUE(h.call("set_labels", arabic, "sky-1-0").ok);
  h.shell.drain();
  ASSERT_EQ(icon->menus.size(), 1u);
  EXPECT_EQ(
      menu_words(icon->menus.back()),
      (std::vector<std::string>{"open: فتح لوميرا", "[ ] mute: كتم اليوم", "settings: الإعدادات…",
                                "feedback: إرسال ملاحظات…", "-", "quit: إنهاء لوميرا"}));

  // A record missing a word, or with one that is not text, keeps the menu's words.
  Json missing = arabic;
  // All six words are required, stopAdhan included, even when the menu does not show it.
  missing["labels"].erase("stopAdhan");
  EXPECT_EQ(h.call("set_labels", missing, "sky-1-0").error,
            "command set_labels: missing argument \"labels.stopAdhan\"");
  Json mistyped = arabic;
  mistyped["labels"]["quit"] = nullptr;
  EXPECT_EQ(h.call("set_labels", mistyped, "sky-1-0").error,
            "command set_labels: argument \"labels.quit\" must be a string");
  // Failed calls neither rebuild the menu nor change the stored words.
  EXPECT_EQ(h.call("set_labels", Json{{"labels", "Open"}}, "sky-1-0").error,
            "command set_labels: argument \"labels\" must be an object");
  h.shell.drain();
  EXPECT_EQ(icon->menus.size(), 1u);
  EXPECT_EQ(h.app.tray.labels().open, "فتح لوميرا");

  // Every settings change rebuilds the menu: muted checks the item, prayer times off
  // removes it, a playing adhan puts Stop first.
  h.call("settings_set", Json{{"patch", {{"muteUntilMs", now + 60'000}}}});
  h.shell.drain();
  EXPECT_EQ(menu_words(icon->menus.back())[1], "[x] mute: كتم اليوم");
  now += 60'000;  // the mute has ended at this moment
  h.call("settings_set", Json{{"patch", {{"showPrayerTimes", false}}}});
  EXPECT_EQ(h.call("adhan_play").body(), "true");  // Settings' preview plays all the same
  h.shell.drain();
  // With prayer times off the mute item is gone; the playing adhan puts its stop item and a
  // separator first.
  EXPECT_EQ(menu_words(icon->menus.back()),
            (std::vector<std::string>{"stop: إيقاف الأذان", "-", "open: فتح لوميرا",
                                      "settings: الإعدادات…", "feedback: إرسال ملاحظات…", "-",
                                      "quit: إنهاء لوميرا"}));
  h.call("settings_set", Json{{"patch", {{"showPrayerTimes", true}}}});
  h.call("adhan_stop");
  h.shell.drain();
  EXPECT_EQ(menu_words(icon->menus.back())[1], "[ ] mute: كتم اليوم");
  EXPECT_EQ(icon->menus.size(), 6u);  // each change of settings and of playing
}

// sky_ready removes only the calling window's entry from the pause state's told map, then runs
// evaluate_pause once.
TEST(PageReports, SkyReadyForgetsOnlyTheCallerAndEvaluatesThePauseRules) {
  Harness h(R"({"onboarded": true})");
  h.start();
  std::vector<std::vector<std::string>> seen;  // the told labels at each evaluation
  h.app.hooks.evaluate_pause = [&] {
    std::vector<std::string> labels;
    h.app.pause.with_told([&](auto& told) {
      for (const auto& [label, state] : told) labels.push_back(label);
    });
    seen.push_back(labels);
  };
  // Two windows have told their state; the caller below is sky-3-1.
  h.app.pause.with_told([](auto& told) {
    told["sky-3-0"] = {true, false};
    told["sky-3-1"] = {true, true};
  });
  // The evaluation ran after the caller was forgotten, so it saw only sky-3-0.
  EXPECT_EQ(h.call("sky_ready", Json::object(), "sky-3-1").body(), "null");
  EXPECT_EQ(seen, (std::vector<std::vector<std::string>>{{"sky-3-0"}}));
  EXPECT_EQ(h.app.pause.told("sky-3-0"), (lumeira::pause::Told{true, false}));
  // The caller's entry is gone while the other keeps its values.
  EXPECT_FALSE(h.app.pause.told("sky-3-1"));
  // A page that is not ours gets the shell's error and nothing is forgotten.
  EXPECT_EQ(h.call("sky_ready", Json::object(), "sky").error,
            "command sky_ready is not allowed from this window");
  EXPECT_EQ(seen.size(), 1u);
  // forget_all clears every entry, unlike sky_ready.
  h.app.pause.forget_all();
  EXPECT_FALSE(h.app.pause.told("sky-3-0"));
}

}  // namespace
