// Settings files as people and accidents leave them: a stray edit, a wrong type, text nested
// without end, something that is not a file at all; and saves into a folder that will not
// take them. The user's record survives as far as it can be read, the rest is kept aside,
// and every failure is said once.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "settings/settings.hpp"
#include "test_folder.hpp"

namespace {

namespace fs = std::filesystem;
using lumeira::Json;
using lumeira::settings::read_record;
using lumeira::settings::Store;
using lumeira::testing::read_file;
using lumeira::testing::TempFolder;
using lumeira::testing::write_file;

const std::string ID = "0123456789abcdef0123456789abcdef";
// The user's record, with whatever a fixture adds after it.
std::string record_with(const std::string& more) {
  return R"({"onboarded": true, "cityId": 360630, "language": "ar", "installId": ")" + ID +
         "\"" + more + "}";
}
std::string nested(std::size_t depth) {
  return record_with(R"(, "reported": )" + std::string(depth, '[') + std::string(depth, ']'));
}

enum class Kept {
  whole,     // every readable field survives
  partly,    // the record survives but for the named fields
  nothing,   // the defaults, with a new install id
};

struct Fixture {
  const char* name;
  std::function<void(const fs::path& file)> make;
  Kept kept;
  const char* said;  // in the one report line; empty when nothing is said
};

std::vector<Fixture> fixtures() {
  const auto text = [](std::string t) { return [t](const fs::path& f) { write_file(f, t); }; };
  return {
      {"a byte-order mark before the object", text("\xEF\xBB\xBF" + record_with("")), Kept::whole,
       ""},
      {"a wrong type", text(record_with(R"(, "hijriAdjustmentDays": "1")")), Kept::partly,
       "hijriAdjustmentDays is not an integer"},
      {"a fraction where a count belongs", text(record_with(R"(, "menuOpens": 3.0)")),
       Kept::partly, "menuOpens is not an integer from 0 to 4294967295"},
      {"a key given twice", text(record_with(R"(, "markers": "skyOnly", "markers": "x")")),
       Kept::partly, "markers is given twice"},
      {"a reported value of another shape", text(record_with(R"(, "reported": {"scene": 7})")),
       Kept::partly, "reported is not null or an object of tracked settings"},
      {"nested 10 deep", text(nested(10)), Kept::partly, "reported is not null"},
      {"nested 10,000 deep", text(nested(10'000)), Kept::nothing, "more than 64 levels deep"},
      {"nested 100,000 deep", text(nested(100'000)), Kept::nothing, "more than 64 levels deep"},
      {"an invalid UTF-8 byte", text(record_with(", \"scene\": \"\xFF\"")), Kept::nothing,
       "ill-formed UTF-8"},
      {"truncated text", text(record_with("").substr(0, 60)), Kept::nothing,
       "parse error at line 1, column 61: syntax error while parsing object"},
      {"an array", text("[1, 2]"), Kept::nothing, "it is not a JSON object"},
      {"larger than a megabyte",
       text(record_with(R"(, "lastSnapshotDay": ")" + std::string(1 << 20, 'd') + "\"")),
       Kept::nothing, "it is larger than 1048576 bytes"},
      {"a folder", [](const fs::path& f) { fs::create_directory(f); }, Kept::nothing,
       "it is a folder"},
      {"a named pipe", [](const fs::path& f) { ASSERT_EQ(mkfifo(f.c_str(), 0600), 0); },
       Kept::nothing, "it is not a regular file"},
      {"a link to an endless device", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); },
       Kept::nothing, "it is not a regular file"},
  };
}

TEST(SettingsFile, WhatCannotBeReadIsKeptAsideAndSaidWhileTheRestSurvives) {
  for (const auto& fixture : fixtures()) {
    SCOPED_TRACE(fixture.name);
    TempFolder folder;
    const auto file = folder.path() / "settings.json";
    const auto aside = folder.path() / "settings.json.unusable";
    fixture.make(file);
    const bool text_fixture = fs::is_regular_file(file);
    const std::string original = text_fixture ? read_file(file) : "";
    const auto original_type = fs::symlink_status(file).type();

    std::vector<std::string> said;
    const auto started = std::chrono::steady_clock::now();
    const auto store =
        Store::load(folder.path(), [&](const std::string& line) { said.push_back(line); });
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_LT(took, std::chrono::seconds(1));
    const auto s = store->get();

    // What survives.
    const bool survives = fixture.kept != Kept::nothing;
    EXPECT_EQ(s.onboarded, survives);
    EXPECT_EQ(s.cityId, survives ? std::optional<std::uint32_t>(360630) : std::nullopt);
    EXPECT_EQ(s.language, survives ? "ar" : "system");
    EXPECT_EQ(s.installId == ID, survives);
    EXPECT_EQ(s.hijriAdjustmentDays, 0);
    EXPECT_EQ(s.menuOpens, 0u);
    EXPECT_EQ(s.markers, "prayerTimes");
    EXPECT_TRUE(s.reported.is_null());

    // The record on disk is the canonical file of what was kept.
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
    EXPECT_EQ(read_file(file), lumeira::settings::to_file_text(s));

    // Anything not read whole is kept aside, and one line says why and where.
    if (fixture.kept == Kept::whole) {
      EXPECT_TRUE(said.empty());
      EXPECT_FALSE(fs::exists(fs::symlink_status(aside)));
      continue;
    }
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find(fixture.said), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("kept as " + aside.string()), std::string::npos) << said[0];
    EXPECT_EQ(fs::symlink_status(aside).type(), original_type);
    if (text_fixture) {
      EXPECT_EQ(read_file(aside), original);
    }
  }
}

TEST(SettingsFile, TheLastUnusableFileIsTheOneKept) {
  TempFolder folder;
  const auto file = folder.path() / "settings.json";
  write_file(file, "first {");
  Store::load(folder.path());
  write_file(file, "second {");
  Store::load(folder.path());
  EXPECT_EQ(read_file(folder.path() / "settings.json.unusable"), "second {");
  // A good file replaces nothing.
  Store::load(folder.path());
  EXPECT_EQ(read_file(folder.path() / "settings.json.unusable"), "second {");
}

// A pipe where the settings file belongs once hung the start for good, deaf to SIGTERM.
TEST(SettingsFile, APipeNeitherHangsTheStartNorKeepsSigtermOut) {
  TempFolder folder;
  ASSERT_EQ(mkfifo((folder.path() / "settings.json").c_str(), 0600), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Store::load(folder.path());
    pause();  // loaded: now only a signal ends this process
    _exit(3);
  }
  // The store replaces the pipe with a record once it has loaded.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!fs::is_regular_file(folder.path() / "settings.json") &&
         std::chrono::steady_clock::now() < deadline) {
    usleep(10'000);
  }
  EXPECT_TRUE(fs::is_regular_file(folder.path() / "settings.json"));
  kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
}

TEST(SettingsFile, FilesAreTheOwnersAlone) {
  TempFolder temp;
  const auto folder = temp.path() / "data";
  fs::create_directory(folder);
  fs::permissions(folder, fs::perms::all);  // as an older copy, or a loose umask, left it
  write_file(folder / "settings.json", "{");
  Store::load(folder);
  const auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::mask; };
  EXPECT_EQ(mode(folder), fs::perms::owner_all);
  EXPECT_EQ(mode(folder / "settings.json"), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(mode(folder / "settings.json.unusable"),
            fs::perms::owner_read | fs::perms::owner_write);
}

// Lowers the largest file this process may write, so that a write fails part-way as it
// does on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lower = saved_;
    lower.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lower);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

TEST(SettingsFile, FailedSavesAreSaidOncePerKindAndLeaveNoPartialFile) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& folder)> spoil;
    const char* said;
  };
  std::unique_ptr<FileSizeLimit> limit;
  const std::vector<Case> cases = {
      {"a file where the data folder belongs",
       [](const fs::path& folder) {
         fs::remove_all(folder);
         write_file(folder, "not a folder");
       },
       "settings not saved: cannot make the folder "},
      {"a folder where the record belongs",
       [](const fs::path& folder) {
         fs::remove(folder / "settings.json");
         fs::create_directory(folder / "settings.json");
         write_file(folder / "settings.json" / "inside", "x");
       },
       "settings not saved: cannot replace "},
      {"a disk that fills while writing",
       [&](const fs::path&) { limit = std::make_unique<FileSizeLimit>(300); },
       "settings not saved: cannot write "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    const auto folder = temp.path() / "data";
    std::vector<std::string> said;
    auto store = Store::load(folder, [&](const std::string& line) { said.push_back(line); });
    const std::string before = read_file(folder / "settings.json");
    c.spoil(folder);
    for (std::uint32_t opens = 1; opens <= 3; ++opens) store->update(Json{{"menuOpens", opens}});
    limit.reset();
    EXPECT_EQ(store->get().menuOpens, 3u);  // the record in memory goes on
    ASSERT_EQ(said.size(), 1u) << (said.empty() ? "" : said.back());
    EXPECT_TRUE(said[0].starts_with(c.said)) << said[0];
    EXPECT_FALSE(fs::exists(folder / "settings.json.new"));
    if (fs::is_regular_file(folder / "settings.json")) {
      EXPECT_EQ(read_file(folder / "settings.json"), before);
    }
  }
}

TEST(SettingsFile, APatchThatWouldOutgrowTheFileIsDropped) {
  TempFolder folder;
  auto store = Store::load(folder.path());
  const std::string huge(lumeira::settings::MAX_SETTINGS_BYTES, 'd');
  const auto change = store->update(Json{{"lastSnapshotDay", huge}, {"onboarded", true}});
  EXPECT_FALSE(change.after.onboarded);
  EXPECT_EQ(change.after.lastSnapshotDay, "");
  // So the next start still reads the record whole.
  store->update(Json{{"cityId", 5}});
  EXPECT_EQ(Store::load(folder.path())->get().cityId, 5u);
}

}  // namespace
