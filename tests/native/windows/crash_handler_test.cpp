// The crash handler in a program that fails on purpose (system_child.exe): the record names
// the failing function's place as the program and an offset in it.
#include <gtest/gtest.h>
#include <windows.h>

#include <regex>

#include "log/crash.hpp"
#include "test_folder.hpp"
#include "windows/child_process.hpp"

namespace {

using lumeira::testing::Child;
using lumeira::testing::read_file;
using lumeira::testing::TempFolder;

struct Case {
  const char* kind;
  const char* message;
  bool exception;  // a structured exception, which reaches the filter installed before
};

TEST(WindowsCrash, TheRecordPlacesTheFailureInTheProgram) {
  const Case cases[] = {
      {"access", "fatal exception EXCEPTION_ACCESS_VIOLATION", true},
      // strlen fails inside the C runtime's DLL: the place is the program's frame that
      // called it.
      {"library", "fatal exception EXCEPTION_ACCESS_VIOLATION", true},
      {"throw", "the child gave up", false},
      {"abort", "fatal signal SIGABRT", false},
      {"thread", "fatal exception EXCEPTION_ACCESS_VIOLATION", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    TempFolder folder;
    Child child({"crash", lumeira::platform::windows::narrow(folder.path().wstring()), c.kind});
    ASSERT_TRUE(child.started());
    const std::string range = child.line();
    unsigned long begin = 0;
    unsigned long end = 0;
    ASSERT_EQ(std::sscanf(range.c_str(), "range %lx %lx", &begin, &end), 2) << range;
    ASSERT_LT(begin, end);
    if (c.exception) {
      EXPECT_EQ(child.line(), "earlier filter");
    }
    EXPECT_NE(child.wait(), 0u);

    const auto crash = lumeira::crash::take_crash(folder.path());
    ASSERT_TRUE(crash);
    EXPECT_EQ(crash->message, c.message);
    EXPECT_EQ(crash->app_version, lumeira::APP_VERSION);
    std::smatch place;
    ASSERT_TRUE(std::regex_match(crash->location, place, std::regex("system_child\\.exe\\+0x([0-9a-f]+)")))
        << crash->location;
    const unsigned long offset = std::stoul(place[1].str(), nullptr, 16);
    EXPECT_GE(offset, begin) << crash->location;
    EXPECT_LT(offset, end) << crash->location;

    const std::string log = read_file(folder.path() / "lumeira.log");
    EXPECT_TRUE(std::regex_search(log, std::regex("^[0-9]+ CRASH " + std::string(c.message) + " at " +
                                                  "system_child\\.exe\\+0x" + place[1].str() + "\n")))
        << log;
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "crash.json"));  // taken once
  }
}

}  // namespace
