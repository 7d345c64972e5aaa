// A process killed in the middle of saving leaves either the old or the new record on
// disk, never a torn one.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "settings/settings.hpp"
#include "test_folder.hpp"

namespace {

using lumeira::Json;
using lumeira::settings::Store;

TEST(SettingsDurability, KilledDuringThousandsOfSavesLeavesAWholeRecord) {
  for (int round = 0; round < 12; ++round) {
    lumeira::testing::TempFolder folder;
    int progress[2];
    ASSERT_EQ(pipe(progress), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(progress[0]);
      auto store = Store::load(folder.path());
      // Long values make each write take several system calls.
      const std::string long_day(2000, 'd');
      for (std::uint32_t i = 1;; ++i) {
        store->update(Json{{"menuOpens", i}, {"lastSnapshotDay", long_day.substr(0, i % 2000)}});
        if (i % 50 == 0) (void)!write(progress[1], "x", 1);
      }
    }
    close(progress[1]);
    // Let the child get 50 × (round + 1) saves in, then kill it wherever it is.
    char byte;
    for (int i = 0; i <= round; ++i) ASSERT_EQ(read(progress[0], &byte, 1), 1);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(progress[0]);
    ASSERT_TRUE(WIFSIGNALED(status));

    const auto text = lumeira::testing::read_file(folder.path() / "settings.json");
    const auto record = lumeira::settings::read_record(text);
    ASSERT_TRUE(record) << "round " << round << ": torn file of " << text.size() << " bytes";
    EXPECT_EQ(text, lumeira::settings::to_file_text(*record));
    EXPECT_GE(record->menuOpens, 50u * (round + 1) - 1);
    EXPECT_EQ(record->lastSnapshotDay.size(), record->menuOpens % 2000);
    // And the store reads it back as it was.
    EXPECT_EQ(Store::load(folder.path())->get().menuOpens, record->menuOpens);
  }
}

}  // namespace
