#include "log/log.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "test_folder.hpp"

namespace {

using lumeira::log::append_entry;
using lumeira::log::kept_after_cut;
using lumeira::testing::read_file;
using lumeira::testing::TempFolder;
using lumeira::testing::write_file;

// A log of `size` bytes: lines of 99 letters and a line break.
std::string lines_of(std::size_t size) {
  std::string text;
  while (text.size() < size) text += (text.size() % 100 == 99) ? '\n' : 'a';
  return text;
}

TEST(Log, EntryIsSecondsSpaceTextLineBreak) {
  TempFolder folder;
  const auto file = folder.path() / "sub" / "lumeira.log";  // the folder is made on demand
  append_entry(file, "Lumeira 0.1.0 starting", 1751000000);
  append_entry(file, "two\nlines", -3);  // a clock before 1970 writes 0
  EXPECT_EQ(read_file(file), "1751000000 Lumeira 0.1.0 starting\n0 two\nlines\n");
}

TEST(Log, CutKeepsTheNewerHalfFromAWholeLine) {
  struct Case {
    const char* name;
    std::size_t size;
    bool cut;
  };
  for (const Case c :
       {Case{"one byte too long", 262145, true}, Case{"exactly the limit", 262144, false}}) {
    TempFolder folder;
    const auto file = folder.path() / "lumeira.log";
    const std::string before = lines_of(c.size);
    write_file(file, before);
    append_entry(file, "next", 7);
    const std::string after = read_file(file);
    if (c.cut) {
      const auto line_break = before.find('\n', before.size() / 2);
      EXPECT_EQ(after, before.substr(line_break + 1) + "7 next\n") << c.name;
      EXPECT_GE(line_break, 131072u);
    } else {
      EXPECT_EQ(after, before + "7 next\n") << c.name;
    }
  }
}

TEST(Log, CutWithoutALineBreakKeepsTextFromAWholeCharacter) {
  EXPECT_EQ(kept_after_cut("abcd\nefgh\nij"), "ij");  // middle 6: break at 9
  EXPECT_EQ(kept_after_cut("ab\ncdefgh"), "defgh");   // no break after the middle
  // "ا" is two bytes: a middle inside it moves to the next character.
  EXPECT_EQ(kept_after_cut("aاا"), "ا");  // 5 bytes, middle 2
  EXPECT_EQ(kept_after_cut("ااا"), "ا");  // 6 bytes, middle 3 falls inside
  EXPECT_EQ(kept_after_cut(""), "");

  TempFolder folder;
  const auto file = folder.path() / "lumeira.log";
  std::string arabic;
  while (arabic.size() <= 262144) arabic += "ب";  // 262146 bytes, no line break
  arabic += "ج";
  write_file(file, arabic);
  append_entry(file, "x", 1);
  const std::string after = read_file(file);
  EXPECT_EQ(after.size(), arabic.size() - arabic.size() / 2 + 4);
  EXPECT_EQ(after.substr(after.size() - 6), "ج1 x\n");
}

TEST(Log, FirstCharactersCountsLettersNotBytes) {
  std::string arabic;
  for (int i = 0; i < 600; ++i) arabic += "س";
  const auto kept = lumeira::log::first_characters(arabic, lumeira::log::MAX_PAGE_TEXT);
  EXPECT_EQ(kept.size(), 1000u);  // 500 letters of two bytes
  EXPECT_EQ(lumeira::log::first_characters("ab😀c", 3), "ab😀");
  EXPECT_EQ(lumeira::log::first_characters("ab", 5), "ab");
}

TEST(Log, LinesFromManyThreadsNeverInterleave) {
  TempFolder folder;
  lumeira::log::set_folder(folder.path());
  std::vector<std::thread> threads;
  const std::string long_text(3000, 'z');
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) lumeira::log::line(long_text);  // 4 × 200 × 3 kB: cuts too
    });
  }
  for (auto& thread : threads) thread.join();
  lumeira::log::set_folder(std::nullopt);
  const std::string text = read_file(folder.path() / "lumeira.log");
  EXPECT_LE(text.size(), lumeira::log::MAX_LOG_BYTES + 3100);
  std::size_t start = 0;
  int lines = 0;
  while (start < text.size()) {
    const auto end = text.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    const std::string line = text.substr(start, end - start);
    const auto space = line.find(' ');
    ASSERT_NE(space, std::string::npos);
    EXPECT_EQ(line.substr(space + 1), long_text);
    start = end + 1;
    ++lines;
  }
  EXPECT_GT(lines, 40);
}

TEST(Log, WithoutAFolderNothingIsWritten) {
  lumeira::log::set_folder(std::nullopt);
  EXPECT_FALSE(lumeira::log::line("goes nowhere"));  // and does not fail
  EXPECT_FALSE(lumeira::log::folder());
}

// What must be seen goes to standard error when the log cannot take it.
TEST(Log, LinesTheLogCannotTakeGoToStandardError) {
  TempFolder temp;
  write_file(temp.path() / "file", "");
  for (const bool writable : {true, false}) {
    const auto folder = writable ? temp.path() / "data" : temp.path() / "file" / "data";
    lumeira::log::set_folder(folder);
    ::testing::internal::CaptureStderr();
    lumeira::log::line_or_stderr("settings not saved: cannot write");
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, writable ? "" : "lumeira: settings not saved: cannot write\n");
    if (writable) {
      EXPECT_TRUE(read_file(folder / "lumeira.log").ends_with(" settings not saved: cannot write\n"));
#if !defined(_WIN32)
      // Windows files have no owner-only mode (only "read-only" maps onto the mode bits);
      // there the data folder is private through the user profile's access control list.
      EXPECT_EQ(std::filesystem::status(folder / "lumeira.log").permissions() &
                    std::filesystem::perms::mask,
                std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif
    }
  }
  lumeira::log::set_folder(std::nullopt);
}

}  // namespace
