#pragma once
// One running instance per data folder: the first launch holds a lock in the data folder
// (private to the user) and listens on a socket in a folder only the user can enter; a
// later launch reads where that socket is from the lock file, hands its arguments over and
// ends.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/instance_message.hpp"
#include "platform/platform.hpp"

namespace lumeira::platform {

/// Where the socket may go, best first: $XDG_RUNTIME_DIR/<app id> when the variable names
/// an absolute path, then /tmp/<app id>-<uid>.
std::vector<std::filesystem::path> socket_folders(std::string_view app_id);

class SingleInstance : public Instance {
 public:
  struct Places {
    /// Holds the lock, whose file names the socket. Without one the lock goes to the first
    /// usable socket folder.
    std::optional<std::filesystem::path> data_folder;
    /// Tried in order; the data folder itself is tried last.
    std::vector<std::filesystem::path> socket_folders;
  };

  using Outcome = InstanceClaim::Outcome;
  struct Claim {
    Outcome outcome;
    std::unique_ptr<SingleInstance> instance;
    /// Why the outcome is `unanswered` or `failed`.
    std::string error;
    /// What the primary instance had to work around: folders it closed, places it passed
    /// over for the socket and why, or that it listens nowhere. One line each.
    std::vector<std::string> notes;
  };

  static Claim claim(const Places& places, const std::vector<std::string>& args);

  /// Starts the listener thread: each later launch's arguments reach `on_launch` (on that
  /// thread). Does nothing when no socket could be made.
  void listen(std::function<void(std::vector<std::string>)> on_launch) override;

  /// The socket later launches reach, when there is one.
  const std::optional<std::filesystem::path>& socket() const { return socket_; }

  ~SingleInstance() override;
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

 private:
  SingleInstance(int lock_fd, int listen_fd, std::optional<std::filesystem::path> socket);
  int lock_fd_;
  int listen_fd_;
  std::optional<std::filesystem::path> socket_;
  std::thread listener_;
};

}  // namespace lumeira::platform
