#include "platform/linux/single_instance.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <iostream>
#include <mutex>

#include "test_folder.hpp"

namespace {

using lumeira::platform::decode_arguments;
using lumeira::platform::encode_arguments;
using lumeira::platform::SingleInstance;

TEST(SingleInstance, ArgumentsRoundTripWithinLimits) {
  const std::vector<std::vector<std::string>> cases = {
      {}, {"lumeira:stop"}, {"", "a b", std::string("nul\0inside", 10), "ünï"}};
  for (const auto& args : cases) EXPECT_EQ(decode_arguments(encode_arguments(args)), args);
  const auto whole = encode_arguments({"LUMEIRA:STOP/"});
  for (std::size_t cut = 0; cut < whole.size(); ++cut)
    EXPECT_FALSE(decode_arguments(whole.substr(0, cut))) << cut;  // incomplete
  EXPECT_FALSE(decode_arguments(whole + "x"));                    // trailing bytes
  EXPECT_FALSE(decode_arguments(encode_arguments(std::vector<std::string>(65, "a"))));
  EXPECT_FALSE(decode_arguments(encode_arguments({std::string(64 * 1024 + 1, 'a')})));
}

// Collects the arguments later launches hand over.
struct Inbox {
  std::mutex lock;
  std::condition_variable arrived;
  std::vector<std::vector<std::string>> received;

  void listen_on(SingleInstance& instance) {
    instance.listen([this](std::vector<std::string> args) {
      std::lock_guard guard(lock);
      received.push_back(std::move(args));
      arrived.notify_all();
    });
  }
  std::vector<std::vector<std::string>> wait_for(std::size_t count) {
    std::unique_lock guard(lock);
    arrived.wait(guard, [&] { return received.size() >= count; });
    return received;
  }
};

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

TEST(SingleInstance, ALaterLaunchHandsItsArgumentsToTheFirst) {
  lumeira::testing::TempFolder temp;
  const SingleInstance::Places places{temp.path() / "data", {temp.path() / "run"}};
  auto first = SingleInstance::claim(places, {});
  ASSERT_EQ(first.outcome, SingleInstance::Outcome::primary) << first.error;
  EXPECT_TRUE(first.notes.empty()) << joined(first.notes);
  // The lock lives in the data folder and names the socket in the runtime folder.
  ASSERT_TRUE(first.instance->socket());
  EXPECT_EQ(first.instance->socket()->parent_path(), temp.path() / "run");
  EXPECT_EQ(lumeira::testing::read_file(temp.path() / "data" / "instance.lock"),
            first.instance->socket()->string());
  Inbox inbox;
  inbox.listen_on(*first.instance);
  for (const auto& args : {std::vector<std::string>{"LUMEIRA:STOP/"}, std::vector<std::string>{}}) {
    const auto later = SingleInstance::claim(places, args);
    EXPECT_EQ(later.outcome, SingleInstance::Outcome::handed_over) << later.error;
    EXPECT_FALSE(later.instance);
  }
  const auto received = inbox.wait_for(2);
  EXPECT_EQ(received[0], std::vector<std::string>{"LUMEIRA:STOP/"});
  EXPECT_TRUE(received[1].empty());
  // Both folders are the user's alone.
  for (const auto& folder : {temp.path() / "data", temp.path() / "run"}) {
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 077, 0u) << folder;
  }

  // Once the first instance ends, the next launch becomes the instance, past the old socket.
  first.instance.reset();
  auto next = SingleInstance::claim(places, {});
  EXPECT_EQ(next.outcome, SingleInstance::Outcome::primary) << next.error;
}

// However the runtime folder is found, one data folder never has two instances: the socket
// moves elsewhere and later launches still find it through the lock.
TEST(SingleInstance, AnImperfectRuntimeFolderStillGivesOneInstance) {
  struct Case {
    const char* name;
    const char* runtime;  // the runtime folder, under the test's folder
    std::function<void(const std::filesystem::path& runtime)> spoil;
    const char* note;           // in the first instance's notes
    bool socket_in_runtime;     // or in the fallback folder
  };
  const std::string long_name(120, 'r');
  const std::vector<Case> cases = {
      {"open to others", "run",
       [](const auto& run) {
         std::filesystem::create_directory(run);
         chmod(run.c_str(), 0777);
       },
       "was open to others; it is closed now", true},
      {"owned by another user", "run",
       [](const auto& run) {
         std::filesystem::create_directory(run);
         ASSERT_EQ(chown(run.c_str(), 65534, 65534), 0);
       },
       "it belongs to another user", false},
      {"missing with its parent", "gone/run", [](const auto&) {}, "gone does not exist", false},
      {"too deep for a socket's address", long_name.c_str(), [](const auto&) {},
       "bytes, more than 107", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) == "owned by another user" && geteuid() != 0) {
      std::cout << "skipped without root: " << c.name << "\n";
      continue;
    }
    lumeira::testing::TempFolder temp;
    const auto runtime = temp.path() / c.runtime;
    c.spoil(runtime);
    const SingleInstance::Places places{temp.path() / "data", {runtime, temp.path() / "tmp"}};
    auto first = SingleInstance::claim(places, {});
    ASSERT_EQ(first.outcome, SingleInstance::Outcome::primary) << first.error;
    EXPECT_NE(joined(first.notes).find(c.note), std::string::npos) << joined(first.notes);
    ASSERT_TRUE(first.instance->socket());
    EXPECT_EQ(first.instance->socket()->parent_path(),
              c.socket_in_runtime ? runtime : temp.path() / "tmp");
    Inbox inbox;
    inbox.listen_on(*first.instance);

    const auto later = SingleInstance::claim(places, {"lumeira:open"});
    EXPECT_EQ(later.outcome, SingleInstance::Outcome::handed_over) << later.error;
    EXPECT_EQ(inbox.wait_for(1)[0], std::vector<std::string>{"lumeira:open"});
    // A launch whose session names another runtime folder finds the instance all the same.
    const SingleInstance::Places elsewhere{temp.path() / "data", {temp.path() / "other"}};
    EXPECT_EQ(SingleInstance::claim(elsewhere, {}).outcome, SingleInstance::Outcome::handed_over);
  }
}

TEST(SingleInstance, WithNoPlaceForASocketTheLockStillKeepsASecondOut) {
  lumeira::testing::TempFolder temp;
  // Every folder that could hold the socket has too long a path for one.
  const auto data = temp.path() / std::string(120, 'd');
  const SingleInstance::Places places{data, {temp.path() / "missing" / "run"}};
  auto first = SingleInstance::claim(places, {});
  ASSERT_EQ(first.outcome, SingleInstance::Outcome::primary) << first.error;
  EXPECT_FALSE(first.instance->socket());
  EXPECT_NE(joined(first.notes).find("later launches cannot hand their arguments over"),
            std::string::npos);
  first.instance->listen([](std::vector<std::string>) { FAIL() << "nothing can arrive"; });
  const auto later = SingleInstance::claim(places, {"lumeira:stop"});
  EXPECT_EQ(later.outcome, SingleInstance::Outcome::unanswered);
  EXPECT_EQ(later.error, "the running instance takes no arguments: it has no socket");
}

TEST(SingleInstance, WithoutADataFolderTheLockGoesWithTheSocket) {
  lumeira::testing::TempFolder temp;
  const SingleInstance::Places places{std::nullopt, {temp.path() / "run"}};
  auto first = SingleInstance::claim(places, {});
  ASSERT_EQ(first.outcome, SingleInstance::Outcome::primary) << first.error;
  EXPECT_TRUE(std::filesystem::exists(temp.path() / "run" / "instance.lock"));
  first.instance->listen([](std::vector<std::string>) {});
  EXPECT_EQ(SingleInstance::claim(places, {}).outcome, SingleInstance::Outcome::handed_over);
}

TEST(SingleInstance, AnInstanceThatNeverAnswersIsNotJoinedByASecond) {
  lumeira::testing::TempFolder temp;
  const SingleInstance::Places places{temp.path() / "data", {temp.path() / "run"}};
  auto first = SingleInstance::claim(places, {});  // holds the lock, never listens
  ASSERT_EQ(first.outcome, SingleInstance::Outcome::primary);
  const auto later = SingleInstance::claim(places, {"lumeira:open"});
  EXPECT_EQ(later.outcome, SingleInstance::Outcome::unanswered);
  EXPECT_EQ(later.error, "the running instance did not answer");
  EXPECT_FALSE(later.instance);
}

// A message past the limits is refused at once, not mistaken for a dead instance.
TEST(SingleInstance, AnOversizedHandOverIsRefusedAtOnce) {
  lumeira::testing::TempFolder temp;
  const SingleInstance::Places places{temp.path() / "data", {temp.path() / "run"}};
  auto first = SingleInstance::claim(places, {});
  ASSERT_EQ(first.outcome, SingleInstance::Outcome::primary);
  first.instance->listen([](std::vector<std::string>) { FAIL() << "nothing can arrive"; });
  for (const auto& args : {std::vector<std::string>(65, "a"),
                           std::vector<std::string>{std::string(64 * 1024 + 1, 'a')}}) {
    const auto started = std::chrono::steady_clock::now();
    const auto later = SingleInstance::claim(places, args);
    EXPECT_EQ(later.outcome, SingleInstance::Outcome::unanswered);
    EXPECT_EQ(later.error, "the running instance refused the arguments");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
  }
}

TEST(SingleInstance, NoFolderAtAllMeansRunningAlone) {
  lumeira::testing::TempFolder temp;
  lumeira::testing::write_file(temp.path() / "file", "");
  const SingleInstance::Places places{temp.path() / "file" / "data", {temp.path() / "file" / "run"}};
  const auto claim = SingleInstance::claim(places, {});
  EXPECT_EQ(claim.outcome, SingleInstance::Outcome::failed);
  EXPECT_NE(claim.error.find("no folder can hold the instance lock"), std::string::npos);
}

}  // namespace
