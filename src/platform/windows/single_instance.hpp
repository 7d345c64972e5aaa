#pragma once
// One running instance per user and data folder on Windows: the first launch makes a named
// pipe whose name carries the user's SID, open to that user alone; while it exists no other
// pipe of that name can be made, so the pipe is both the lock and the channel. A later
// launch connects, checks that the pipe's end belongs to the same user, hands its arguments
// over and ends.

#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/instance_message.hpp"
#include "platform/platform.hpp"

namespace lumeira::platform::windows {

/// The pipe's name for this user and data folder: \\.\pipe\com.lumeira.app-<SID>, followed
/// by a hash of the data folder when there is one, so that instances kept apart by their
/// data folders never meet. None when the user's SID cannot be read (`error` says why).
std::optional<std::wstring> instance_pipe_name(const std::optional<std::filesystem::path>& data_folder,
                                               std::string& error);

class SingleInstance : public Instance {
 public:
  struct Options {
    /// How long a later launch waits for the running instance to take its arguments, and
    /// how long the instance waits for a launch's whole message.
    std::chrono::milliseconds answer_wait{5000};
  };

  /// Claims `pipe_name` (from instance_pipe_name) or hands `args` to whoever holds it.
  static InstanceClaim claim(const std::wstring& pipe_name, const std::vector<std::string>& args,
                             Options options);

  /// Starts the listener thread: each later launch's arguments reach `on_launch` on it.
  void listen(std::function<void(std::vector<std::string>)> on_launch) override;

  ~SingleInstance() override;
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

 private:
  SingleInstance(HANDLE pipe, HANDLE stop, Options options);
  void serve(const std::function<void(std::vector<std::string>)>& on_launch);
  void serve_one(const std::function<void(std::vector<std::string>)>& on_launch);

  HANDLE pipe_;
  HANDLE stop_;  // set when the instance ends
  HANDLE io_;    // the overlapped operations' event
  Options options_;
  std::thread listener_;
};

}  // namespace lumeira::platform::windows
