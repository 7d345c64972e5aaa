// startup_get, startup_set and locate through the command table, with the autostart
// folders in a temporary folder and the location service faked.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "app/app.hpp"
#include "fake_shell.hpp"
#include "log/log.hpp"
#include "test_folder.hpp"

namespace lumeira::app {
namespace {

namespace fs = std::filesystem;
using testing::FakeShell;
using testing::read_file;
using testing::TempFolder;
using testing::write_file;

// Each locate runs the `answer` the test installed, on whatever thread calls it. It must be set
// before any "locate" call, since calling an empty std::function throws std::bad_function_call.
class FakeLocator : public system::Locator {
 public:
  std::function<system::Located()> answer;
  system::Located locate() override { return answer(); }
};

// Members are built in declaration order, so `folder` exists before `app` and `autostart` read its
// path.
struct Harness {
  TempFolder folder;
  FakeShell shell;
  FakeLocator locator;
  App app{shell, folder.path()};
  WorkerPool pool{2};
  system::AutostartFolders autostart{
      folder.path() / "config", {folder.path() / "xdg"}, fs::path("/opt/lumeira/lumeira")};

  explicit Harness(bool packaged = false) {
    log::set_folder(folder.path());
    app.state = std::make_unique<AppState>();
    app.state->facts.packaged = packaged;
    app.state->facts.direct = !packaged;
    app.autostart_folders = [this] { return autostart; };
    app.locator = &locator;
    register_startup_commands(app);
  }
  // The log folder is cleared in the destructor body, which runs before the members are destroyed
  // and the temporary folder goes.
  ~Harness() { log::set_folder(std::nullopt); }

  fs::path user_file() const {
    return folder.path() / "config" / "autostart" / system::AUTOSTART_FILE_NAME;
  }

  // The answer's body: the JSON value, or the error text.
  std::string call(const std::string& name, Json args = Json::object()) {
    // dispatch gets a poster that queues tasks on the shell's user-interface queue. drain_until
    // runs that queue on this thread until the answer callback has filled `answer`.
    std::optional<Answer> answer;
    dispatch(
        app.commands, pool, Call{name, std::move(args), "settings", std::nullopt},
        [&](Answer a) { answer = std::move(a); },
        [this](std::function<void()> task) { shell.run_on_ui(std::move(task)); });
    shell.drain_until([&] { return answer.has_value(); });
    return answer->body();
  }

  // The log is read from lumeira.log in the folder given to log::set_folder.
  std::string log_text() const { return read_file(folder.path() / "lumeira.log"); }
};

TEST(StartupCommands, GetAndSetTheDirectCopysEntry) {
  Harness h;
  // The entry starts absent ("off"). Turning it on writes a file whose Exec line is the executable
  // from `autostart`, and turning it off removes the file.
  EXPECT_EQ(h.call("startup_get"), R"("off")");
  EXPECT_EQ(h.call("startup_set", Json{{"on", true}}), R"("on")");
  EXPECT_EQ(h.call("startup_get"), R"("on")");
  EXPECT_NE(read_file(h.user_file()).find("Exec=/opt/lumeira/lumeira\n"), std::string::npos);
  EXPECT_EQ(h.call("startup_set", Json{{"on", false}}), R"("off")");
  EXPECT_FALSE(fs::exists(h.user_file()));
  EXPECT_EQ(h.call("startup_set", Json::object()), R"(command startup_set: missing argument "on")");
  EXPECT_EQ(h.call("startup_set", Json{{"on", "yes"}}),
            R"(command startup_set: argument "on" must be a boolean)");

  const auto log = h.log_text();
  // Each set is logged with the value asked for and the state read back afterwards.
  EXPECT_NE(log.find("start at log-in: on, reads on"), std::string::npos) << log;
  EXPECT_NE(log.find("start at log-in: off, reads off"), std::string::npos) << log;
}

// An entry written by hand is read and left as it is, byte for byte, until the user turns
// the switch off.
TEST(StartupCommands, AHandWrittenEntryIsLeftAlone) {
  Harness h;
  const std::string text = "# mine\r\n[Desktop Entry]\r\nType=Application\r\nName=Lumeira\r\n";
  fs::create_directories(h.user_file().parent_path());
  write_file(h.user_file(), text);
  EXPECT_EQ(h.call("startup_get"), R"("on")");
  EXPECT_EQ(h.call("startup_set", Json{{"on", true}}), R"("on")");
  EXPECT_EQ(read_file(h.user_file()), text);

  // An entry with Hidden=true reads as "blockedByUser", and asking for "on" answers that instead
  // of rewriting the entry.
  write_file(h.user_file(), "[Desktop Entry]\nHidden=true\n");
  EXPECT_EQ(h.call("startup_set", Json{{"on", true}}), R"("blockedByUser")");
}

TEST(StartupCommands, NullWhenTheStateCannotBeKnown) {
  // A packaged copy with no system entry answers null to both commands and writes no user file.
  Harness packaged(true);  // no system entry
  EXPECT_EQ(packaged.call("startup_get"), "null");
  EXPECT_EQ(packaged.call("startup_set", Json{{"on", false}}), "null");
  EXPECT_FALSE(fs::exists(packaged.user_file()));

  Harness direct;
  // With no executable path a direct copy cannot write an entry, so it answers null and logs
  // "reads unknown".
  direct.autostart.executable.reset();
  EXPECT_EQ(direct.call("startup_set", Json{{"on", true}}), "null");
  EXPECT_FALSE(fs::exists(direct.user_file()));
  EXPECT_NE(direct.log_text().find("start at log-in: on, reads unknown"), std::string::npos);
}

TEST(StartupCommands, LocateAnswersThePositionOrTheErrorText) {
  Harness h;
  h.locator.answer = [] { return system::Located(system::Position{21.4225, 39.8262}); };
  EXPECT_EQ(h.call("locate"), R"({"latitude":21.4225,"longitude":39.8262})");
  h.locator.answer = [] { return system::Located(std::string("denied")); };
  EXPECT_EQ(h.call("locate"), "denied");
  h.locator.answer = [] { return system::Located(std::string("no service")); };
  EXPECT_EQ(h.call("locate"), "no service");
  // With no locator at all, the fixed error text is the answer.
  h.app.locator = nullptr;
  EXPECT_EQ(h.call("locate"), "there is no location service here");

  const auto log = h.log_text();
  EXPECT_NE(log.find("locate failed: denied"), std::string::npos) << log;
  EXPECT_NE(log.find("locate failed: no service"), std::string::npos) << log;
  // A position is personal.
  EXPECT_EQ(log.find("21.4"), std::string::npos) << log;
  EXPECT_EQ(log.find("39.8"), std::string::npos) << log;
}

// Two locates wait at the same time, each on a worker, and each gets its own answer; the
// user-interface thread waits for neither.
TEST(StartupCommands, LocatesOverlap) {
  Harness h;
  std::mutex lock;
  std::condition_variable both;
  int inside = 0;
  // Each caller counts itself in under the lock and waits up to 20 s for the other. If the two
  // locates ran one after the other, the first would answer "alone". `mine` is 1 or 2, which
  // becomes latitude 1.0 or 2.0, and the pool's two workers let both wait at once.
  h.locator.answer = [&] {
    std::unique_lock guard(lock);
    const int mine = ++inside;
    both.notify_all();
    const bool met = both.wait_for(guard, std::chrono::seconds(20), [&] { return inside == 2; });
    if (!met) return system::Located(std::string("alone"));
    return system::Located(system::Position{static_cast<double>(mine), 0});
  };
  std::vector<std::string> answers;
  for (int i = 0; i < 2; ++i) {
    dispatch(
        h.app.commands, h.pool, Call{"locate", Json::object(), "settings", std::nullopt},
        [&](Answer a) { answers.push_back(a.body()); },
        [&](std::function<void()> task) { h.shell.run_on_ui(std::move(task)); });
  }
  // dispatch returns before any answer, because answers come only through the user-interface
  // queue.
  EXPECT_TRUE(answers.empty());
  h.shell.drain_until([&] { return answers.size() == 2; });
  // The order in which the two workers finish is not fixed, so the answers are sorted before
  // comparing.
  std::sort(answers.begin(), answers.end());
  EXPECT_EQ(answers, (std::vector<std::string>{R"({"latitude":1.0,"longitude":0.0})",
                                               R"({"latitude":2.0,"longitude":0.0})"}));
}

}  // namespace
}  // namespace lumeira::app
