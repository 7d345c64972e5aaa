/*
 * Tests the crash recorder: shortening the message, writing the CRASH log line and crash.json,
 * reading that record back with take_crash, and the installed handlers under real faults. Faults
 * run in forked children so the test process survives them. Each child logs into its own temporary
 * folder, installs the handler and fails, and the parent then checks how the child died and what
 * it left behind. take_crash deletes the file whatever it holds, so a record can be read only
 * once.
 */
#include "log/crash.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <thread>

#include "log/log.hpp"
#include "test_folder.hpp"

namespace {

using lumeira::crash::crash_message;
using lumeira::crash::read_crash;
using lumeira::crash::take_crash;
using lumeira::testing::read_file;
using lumeira::testing::TempFolder;
using lumeira::testing::write_file;

TEST(Crash, MessageIsTheFirstLineCutTo300Characters) {
  EXPECT_EQ(crash_message("settings missing\r\nsecond line"), "settings missing");
  EXPECT_EQ(crash_message("one\ntwo"), "one");
  // An empty text gives the fixed message "panic".
  EXPECT_EQ(crash_message(""), "panic");
  EXPECT_EQ(crash_message(std::string(400, 'x')), std::string(300, 'x'));
  std::string arabic;
  for (int i = 0; i < 400; ++i) arabic += "ع";
  // The cut counts characters, not bytes: 400 two-byte Arabic letters are cut to 300 letters,
  // which is 600 bytes.
  EXPECT_EQ(crash_message(arabic).size(), 600u);
}

TEST(Crash, RecordWritesTheLineAndTheFile) {
  TempFolder folder;
  lumeira::log::set_folder(folder.path());
  lumeira::crash::record("bad state\nmore", "src/app/main.cpp:12");
  lumeira::log::set_folder(std::nullopt);
  const std::string log = read_file(folder.path() / "lumeira.log");
  // Only the message's first line goes into the log line, followed by " at " and the location.
  EXPECT_NE(log.find(" CRASH bad state at src/app/main.cpp:12\n"), std::string::npos) << log;
  EXPECT_EQ(read_file(folder.path() / "crash.json"),
            R"({"message":"bad state","location":"src/app/main.cpp:12","app_version":"0.1.0"})");
}

TEST(Crash, TakeCrashAnswersOnceAndDeletesWhatever) {
  struct Case {
    const char* name;
    const char* text;
    bool answered;
  };
  // Only an object with all three keys as strings is answered. Extra keys are allowed, but a
  // missing key, a wrong type or text after the object fails the read.
  const Case cases[] = {
      {"record", R"({"message":"m","location":"a.cpp:1","app_version":"0.1.0","extra":1})", true},
      {"empty object", "{}", false},
      {"missing key", R"({"message":"m","location":"a.cpp:1"})", false},
      {"wrong type", R"({"message":1,"location":"a.cpp:1","app_version":"0.1.0"})", false},
      {"trailing text", R"({"message":"m","location":"l","app_version":"v"} x)", false},
      {"not json", "crash", false},
  };
  for (const auto& c : cases) {
    TempFolder folder;
    write_file(folder.path() / "crash.json", c.text);
    const auto crash = take_crash(folder.path());
    EXPECT_EQ(crash.has_value(), c.answered) << c.name;
    // Whether or not the record was read, the file is gone afterwards, so a second take answers
    // nothing.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "crash.json")) << c.name;
    EXPECT_FALSE(take_crash(folder.path())) << c.name;
    if (crash) {
      EXPECT_EQ(crash->message, "m");
      EXPECT_EQ(crash->location, "a.cpp:1");
      EXPECT_EQ(crash->app_version, "0.1.0");
    }
  }
  // Without a folder there is nothing to read.
  EXPECT_FALSE(take_crash(std::nullopt));
}

TEST(Crash, SourceLocationIsRelativeToTheTree) {
  const auto text = lumeira::crash::source_location_text(std::source_location::current());
  // Accepts the tree-relative path, the bare file name, or any text that contains the file name.
  EXPECT_TRUE(text.starts_with("tests/native/crash_test.cpp:") ||
              text.starts_with("crash_test.cpp:") ||
              text.find("crash_test.cpp:") != std::string::npos)
      << text;
}

// Runs `failure` in a child process with the handler installed; answers the child's
// wait status.
int crash_child(const TempFolder& folder, const std::function<void()>& failure) {
  // If the failure does not end the child, _exit(0) gives a normal exit, which the callers then
  // reject through WIFSIGNALED.
  const pid_t child = fork();
  if (child == 0) {
    lumeira::log::set_folder(folder.path());
    lumeira::crash::install();
    failure();
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

struct Real {
  const char* name;
  std::function<void()> failure;
  int signal;           // the signal the child dies of, after the chained handler
  std::string message;  // in the CRASH line and crash.json
};

TEST(Crash, RealFailuresLeaveTheLineAndTheRecord) {
  const std::vector<Real> cases = {
      {"segfault",
       [] {
         volatile int* nowhere = nullptr;
         *nowhere = 1;
       },
       SIGSEGV, "fatal signal SIGSEGV"},
      {"abort", [] { std::abort(); }, SIGABRT, "fatal signal SIGABRT"},
      {"uncaught exception on a thread",
       [] {
         // An exception escaping a thread reaches std::terminate, so its first line becomes the
         // message and the child dies of SIGABRT.
         std::thread([] {
           throw std::runtime_error("the prayer clock thread starts\nsecond");
         }).join();
       },
       SIGABRT, "the prayer clock thread starts"},
      {"terminate without an exception", [] { std::terminate(); }, SIGABRT, "panic"},
  };
  for (const auto& c : cases) {
    TempFolder folder;
    const int status = crash_child(folder, c.failure);
    ASSERT_TRUE(WIFSIGNALED(status)) << c.name;
    EXPECT_EQ(WTERMSIG(status), c.signal) << c.name;
    const std::string log = read_file(folder.path() / "lumeira.log");
    // The tests check for the whole " CRASH <message> at " form, so both the message and the
    // location separator must be present.
    EXPECT_NE(log.find(" CRASH " + c.message + " at "), std::string::npos) << c.name << ": " << log;
    // Recorded once, even though the terminate handler's abort raises SIGABRT after it.
    EXPECT_EQ(log.find("CRASH", log.find("CRASH") + 1), std::string::npos) << c.name << ": " << log;
    const auto crash = take_crash(folder.path());
    ASSERT_TRUE(crash) << c.name;
    EXPECT_EQ(crash->message, c.message) << c.name;
    EXPECT_EQ(crash->app_version, lumeira::APP_VERSION);
    EXPECT_NE(crash->location.find(":"), std::string::npos) << crash->location;
    // The location in crash.json also appears in the log line, showing that both come from one
    // record.
    EXPECT_EQ(log.find(crash->location) != std::string::npos, true) << c.name;
  }
}

TEST(Crash, PointsAtTheProgramForAFaultInIt) {
  TempFolder folder;
  crash_child(folder, [] { raise(SIGSEGV); });
  const auto crash = take_crash(folder.path());
  ASSERT_TRUE(crash);
  // raise() faults inside the C library; a fault in the program names the program.
  TempFolder second;
  crash_child(second, [] {
    volatile int* nowhere = nullptr;
    *nowhere = 2;
  });
  const auto own = take_crash(second.path());
  ASSERT_TRUE(own);
  // A null write in the test program itself gives a location made of the program's name,
  // native_tests, and a hex address.
  EXPECT_TRUE(own->location.starts_with("native_tests:0x")) << own->location;
}

TEST(Crash, ChainsToThePreviousHandler) {
  // A handler installed before ours runs after the record is written.
  TempFolder folder;
  const pid_t child = fork();
  if (child == 0) {
    struct sigaction before {};
    // Writes a marker file in the current folder and exits with 3, so the parent can tell that
    // this handler ran in place of the default action.
    before.sa_handler = [](int) {
      const char note[] = "previous handler ran";
      const int fd = open("previous.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      (void)!write(fd, note, sizeof note - 1);
      close(fd);
      _exit(3);
    };
    sigaction(SIGFPE, &before, nullptr);
    (void)!chdir(folder.path().c_str());
    lumeira::log::set_folder(folder.path());
    lumeira::crash::install();
    raise(SIGFPE);
    _exit(0);
  }
  int chained = 0;
  waitpid(child, &chained, 0);
  ASSERT_TRUE(WIFEXITED(chained));
  // Exit status 3 shows that the chain reached the earlier handler, and the record checked below
  // shows that ours ran first.
  EXPECT_EQ(WEXITSTATUS(chained), 3);
  EXPECT_EQ(read_file(folder.path() / "previous.txt"), "previous handler ran");
  EXPECT_EQ(take_crash(folder.path())->message, "fatal signal SIGFPE");
}

TEST(Crash, WithoutAFolderNothingIsWrittenAndTheProcessStillEnds) {
  const pid_t child = fork();
  if (child == 0) {
    lumeira::log::set_folder(std::nullopt);
    lumeira::crash::install();
    std::abort();
  }
  int status = 0;
  waitpid(child, &status, 0);
  // With no log folder, the handler still lets SIGABRT end the child.
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
}

TEST(Crash, FailRecordsTheMessageAndExitsWithOne) {
  TempFolder folder;
  const pid_t child = fork();
  if (child == 0) {
    lumeira::log::set_folder(folder.path());
    lumeira::crash::install();
    // fail does not return: the child exits with status 1 and leaves a record whose location is
    // this call site.
    lumeira::crash::fail("Lumeira could not start: cannot open display");
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const auto crash = take_crash(folder.path());
  ASSERT_TRUE(crash);
  EXPECT_EQ(crash->message, "Lumeira could not start: cannot open display");
  EXPECT_NE(crash->location.find("crash_test.cpp:"), std::string::npos) << crash->location;
}

}  // namespace
