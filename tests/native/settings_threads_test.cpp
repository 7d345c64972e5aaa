// Saves and updates from several threads at once (built with ThreadSanitizer as well).

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "settings/settings.hpp"
#include "test_folder.hpp"

namespace {

using lumeira::Json;
using lumeira::settings::Store;

TEST(SettingsThreads, ConcurrentUpdatesNeverInterleave) {
  lumeira::testing::TempFolder folder;
  auto store = Store::load(folder.path());
  constexpr int THREADS = 4;
  constexpr int UPDATES = 150;
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < UPDATES; ++i) {
        // Each update merges and repairs under one lock: its answer is its own patch.
        const auto change = store->update(Json{{"method", "t" + std::to_string(t)}});
        EXPECT_EQ(change.after.method, "t" + std::to_string(t));
        if (i % 3 == 0) store->save();
        (void)store->get();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  const auto text = lumeira::testing::read_file(folder.path() / "settings.json");
  const auto record = lumeira::settings::read_record(text);
  ASSERT_TRUE(record);
  // The last save took the last record: the file and the store agree.
  EXPECT_TRUE(*record == store->get());
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "settings.json.new"));
}

}  // namespace
