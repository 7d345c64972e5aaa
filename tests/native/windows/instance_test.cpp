// One instance per user and data folder: a later launch, a process of its own, hands its
// arguments to the first.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <mutex>

#include "platform/windows/single_instance.hpp"
#include "test_folder.hpp"
#include "windows/child_process.hpp"

namespace {

using lumeira::platform::InstanceClaim;
using lumeira::platform::windows::instance_pipe_name;
using lumeira::platform::windows::SingleInstance;
using lumeira::testing::Child;
using lumeira::testing::TempFolder;
using Outcome = InstanceClaim::Outcome;

// Holds what the listener receives. The listener runs on the instance's own thread, so `launches`
// and `thread` are read only under `lock`.
struct Received {
  std::mutex lock;
  std::vector<std::vector<std::string>> launches;
  DWORD thread = 0;
  // Auto-reset and initially unset. Each SetEvent releases one wait and then clears, so every
  // later wait needs a fresh delivery.
  HANDLE arrived = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ~Received() { CloseHandle(arrived); }
};

// The first claim is made in this test process. Each later launch is a separate child process that
// reports its own outcome as a line, checked only after the listener has run.
TEST(WindowsInstance, ASecondProcessHandsItsArgumentsToTheFirst) {
  TempFolder folder;
  auto first = lumeira::platform::claim_instance(folder.path(), {});
  ASSERT_EQ(first.outcome, Outcome::primary) << first.error;
  Received received;
  first.instance->listen([&](std::vector<std::string> args) {
    std::lock_guard guard(received.lock);
    received.launches.push_back(std::move(args));
    received.thread = GetCurrentThreadId();
    SetEvent(received.arrived);
  });

  Child second({"instance", lumeira::platform::windows::narrow(folder.path().wstring()), "LUMEIRA:STOP/"});
  ASSERT_TRUE(second.started());
  // Waits up to 20 seconds for the listener. A launch that never arrives shows up as a timeout
  // here.
  ASSERT_EQ(WaitForSingleObject(received.arrived, 20000), WAIT_OBJECT_0);
  EXPECT_EQ(second.line(), "handed_over");
  EXPECT_EQ(second.wait(), 0u);
  {
    std::lock_guard guard(received.lock);
    ASSERT_EQ(received.launches.size(), 1u);
    EXPECT_EQ(received.launches[0], std::vector<std::string>{"LUMEIRA:STOP/"});
    EXPECT_NE(received.thread, GetCurrentThreadId());  // the instance's own thread
  }

  // A plain second start, with no arguments, reaches it too.
  Child third({"instance", lumeira::platform::windows::narrow(folder.path().wstring())});
  // The event cleared itself when the earlier wait returned, so this wait succeeds only on the
  // third launch's own delivery.
  ASSERT_EQ(WaitForSingleObject(received.arrived, 20000), WAIT_OBJECT_0);
  EXPECT_EQ(third.line(), "handed_over");
  std::lock_guard guard(received.lock);
  // A start with no arguments arrives as an empty vector, not as a vector holding one empty
  // string.
  EXPECT_EQ(received.launches.back(), std::vector<std::string>{});
}

// Three children are started back to back. The arguments are compared after sorting, since the
// order in which they reach the instance is not fixed.
TEST(WindowsInstance, LaunchesArrivingTogetherAreEachTaken) {
  TempFolder folder;
  auto first = lumeira::platform::claim_instance(folder.path(), {});
  ASSERT_EQ(first.outcome, Outcome::primary) << first.error;
  Received received;
  // Manual-reset, so once set it stays set. The wait below cannot miss it even if all three
  // launches arrived before the wait began.
  HANDLE all_in = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  first.instance->listen([&](std::vector<std::string> args) {
    std::lock_guard guard(received.lock);
    received.launches.push_back(std::move(args));
    // The count is checked under the lock, so only the delivery that brings it to three sets the
    // event.
    if (received.launches.size() == 3) SetEvent(all_in);
  });
  const std::string path = lumeira::platform::windows::narrow(folder.path().wstring());
  // The pipe serves one launch at a time: the others wait for it to be free.
  Child a({"instance", path, "lumeira:open"});
  Child b({"instance", path, "lumeira:stop"});
  Child c({"instance", path, "lumeira:open/"});
  // EXPECT rather than ASSERT: on a timeout the case still reports each child's line and the
  // launches that did arrive.
  EXPECT_EQ(WaitForSingleObject(all_in, 30000), WAIT_OBJECT_0);
  CloseHandle(all_in);
  for (Child* child : {&a, &b, &c}) EXPECT_EQ(child->line(), "handed_over");
  std::lock_guard guard(received.lock);
  std::vector<std::string> seen;
  // Each launch here carries one argument, so three launches flatten into three entries.
  for (const auto& launch : received.launches) seen.insert(seen.end(), launch.begin(), launch.end());
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"lumeira:open", "lumeira:open/", "lumeira:stop"}));
}

// A child on a second folder is primary alongside the first instance. Once the first instance is
// destroyed, a child on the first folder becomes primary too.
TEST(WindowsInstance, DataFoldersKeepInstancesApartAndAnEndedOneFreesItsName) {
  TempFolder one;
  TempFolder two;
  auto first = lumeira::platform::claim_instance(one.path(), {});
  ASSERT_EQ(first.outcome, Outcome::primary) << first.error;
  Child other({"instance", lumeira::platform::windows::narrow(two.path().wstring())});
  EXPECT_EQ(other.line(), "primary");
  EXPECT_EQ(other.wait(), 0u);
  // Destroying the instance gives up its claim; while it is held, a child on this folder would
  // hand over instead.
  first.instance.reset();
  Child after({"instance", lumeira::platform::windows::narrow(one.path().wstring())});
  EXPECT_EQ(after.line(), "primary");
}

// The holder child claims the folder but never listens. The claim made here straight on the pipe
// name then gives up after 300 ms and gets no instance.
TEST(WindowsInstance, AnInstanceThatNeverListensLeavesTheLaunchUnanswered) {
  TempFolder folder;
  Child holder({"hold", lumeira::platform::windows::narrow(folder.path().wstring())});
  ASSERT_EQ(holder.line(), "primary");
  std::string error;
  const auto name = instance_pipe_name(folder.path(), error);
  ASSERT_TRUE(name) << error;
  // The name is expected to lie in the local pipe namespace and to carry a string starting S-1-5-,
  // the form of a Windows user SID.
  EXPECT_NE(name->find(L"\\\\.\\pipe\\com.lumeira.app-S-1-5-"), std::wstring::npos);

  const auto claim = SingleInstance::claim(*name, {"lumeira:open"}, {std::chrono::milliseconds(300)});
  EXPECT_EQ(claim.outcome, Outcome::unanswered);
  EXPECT_EQ(claim.error, "the running instance did not answer");
  EXPECT_EQ(claim.instance, nullptr);

  // Closing the child's input lets it exit with code 0. Its claim ends with it, so the same name
  // can then be claimed as primary.
  holder.close_input();
  EXPECT_EQ(holder.wait(), 0u);
  const auto later = SingleInstance::claim(*name, {}, {});
  EXPECT_EQ(later.outcome, Outcome::primary) << later.error;
}

TEST(WindowsInstance, AnOversizedHandOverIsRefused) {
  TempFolder folder;
  std::string error;
  const auto name = instance_pipe_name(folder.path(), error);
  ASSERT_TRUE(name) << error;
  auto first = SingleInstance::claim(*name, {}, {});
  ASSERT_EQ(first.outcome, Outcome::primary) << first.error;
  Received received;
  first.instance->listen([&](std::vector<std::string>) { SetEvent(received.arrived); });

  // One argument more than MAX_ARGUMENTS, each only one byte, so only the count breaks the limit.
  const std::vector<std::string> too_many(lumeira::platform::MAX_ARGUMENTS + 1, "x");
  const auto refused = SingleInstance::claim(*name, too_many, {});
  EXPECT_EQ(refused.outcome, Outcome::unanswered);
  EXPECT_EQ(refused.error, "the running instance refused the arguments");
  // A single argument one byte over MAX_ARGUMENT_BYTES, so only the size breaks the limit.
  const auto too_long =
      SingleInstance::claim(*name, {std::string(lumeira::platform::MAX_ARGUMENT_BYTES + 1, 'y')}, {});
  EXPECT_EQ(too_long.error, "the running instance refused the arguments");
  EXPECT_EQ(WaitForSingleObject(received.arrived, 0), WAIT_TIMEOUT);  // nothing reached it

  // The instance still takes a good launch afterwards.
  const auto good = SingleInstance::claim(*name, {"lumeira:stop"}, {});
  EXPECT_EQ(good.outcome, Outcome::handed_over) << good.error;
  // A poll with no wait: the test expects the listener to have run before the claim returned
  // handed_over.
  EXPECT_EQ(WaitForSingleObject(received.arrived, 0), WAIT_OBJECT_0);
}

}  // namespace
