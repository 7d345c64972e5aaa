#include "platform/linux/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace lumeira::platform {
namespace {

namespace fs = std::filesystem;

constexpr int ANSWER_WAIT_MS = 5000;
// How long a later launch looks for the running instance's socket: that instance may have
// taken the lock an instant ago and not be listening yet.
constexpr auto FIND_WAIT = std::chrono::seconds(5);
constexpr char TAKEN = ANSWER_TAKEN;
constexpr char REFUSED = ANSWER_REFUSED;
constexpr std::string_view LOCK_FILE = "instance.lock";

std::string error_text(int error) { return std::strerror(error); }

// Makes `folder` the user's own place for the socket: created 0700, or an existing folder
// of ours closed to everyone else. Why it cannot serve, when it cannot.
std::optional<std::string> make_private(const fs::path& folder, std::vector<std::string>& notes) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    if (errno == ENOENT) return folder.parent_path().string() + " does not exist";
    return "it cannot be made: " + error_text(errno);
  }
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return "it cannot be examined: " + error_text(errno);
  if (!S_ISDIR(info.st_mode)) return "it is not a folder";
  if (info.st_uid != ::getuid()) return "it belongs to another user";
  if ((info.st_mode & 077) != 0) {
    if (::chmod(folder.c_str(), 0700) != 0)
      return "it is open to others and cannot be closed: " + error_text(errno);
    notes.push_back("the folder " + folder.string() + " was open to others; it is closed now");
  }
  return std::nullopt;
}

bool socket_address(const fs::path& socket, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  const std::string path = socket.string();
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool same_user(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

// Reads one whole message from a connection, bounded in size and time. Answers a message
// that breaks the limits at once.
std::optional<std::vector<std::string>> read_message(int fd) {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, ANSWER_WAIT_MS) <= 0) return std::nullopt;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    bytes.append(buffer, static_cast<std::size_t>(n));
    bool invalid = false;
    if (auto args = read_arguments(bytes, invalid)) return args;
    if (invalid || bytes.size() > MAX_MESSAGE_BYTES) {
      write_all(fd, std::string_view(&REFUSED, 1));
      return std::nullopt;
    }
  }
}

enum class HandOver { no_listener, taken, refused, silent };

// Hands the arguments to the instance listening on `socket`, if it is this user's.
HandOver hand_over(const fs::path& socket, const std::vector<std::string>& args) {
  sockaddr_un address;
  if (!socket_address(socket, address)) return HandOver::no_listener;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return HandOver::no_listener;
  HandOver result = HandOver::no_listener;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && same_user(fd)) {
    result = HandOver::silent;
    pollfd ready{fd, POLLIN, 0};
    char answer = 0;
    // The instance may refuse a message from its first bytes and close before the rest is
    // written: the write then fails, and its answer is still there to read.
    write_all(fd, encode_arguments(args));
    if (::poll(&ready, 1, ANSWER_WAIT_MS) > 0 && ::recv(fd, &answer, 1, 0) == 1) {
      if (answer == TAKEN) result = HandOver::taken;
      if (answer == REFUSED) result = HandOver::refused;
    }
  }
  ::close(fd);
  return result;
}

// The lock file names the socket of the instance that holds it.
void write_socket_path(int lock_fd, const fs::path& socket) {
  const std::string path = socket.string();
  if (::ftruncate(lock_fd, 0) == 0) {
    (void)!::pwrite(lock_fd, path.data(), path.size(), 0);
  }
}

std::string read_socket_path(const fs::path& lock_file) {
  const int fd = ::open(lock_file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return {};
  char buffer[4096];
  const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
  ::close(fd);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// A socket name of its own for each data folder, so that instances kept apart by their
// data folders never take each other's socket for a stale one.
std::string socket_name(const std::optional<fs::path>& data_folder) {
  if (!data_folder) return "instance.sock";
  std::uint64_t hash = 14695981039346656037ull;  // 64-bit FNV-1a
  for (const unsigned char c : data_folder->string()) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char name[48];
  std::snprintf(name, sizeof name, "instance-%016llx.sock", static_cast<unsigned long long>(hash));
  return name;
}

struct Listening {
  int fd = -1;
  fs::path socket;
};

std::optional<Listening> listen_in(const fs::path& folder, const std::string& name,
                                   std::vector<std::string>& notes) {
  const auto skip = [&](const std::string& why) {
    notes.push_back("no instance socket in " + folder.string() + ": " + why);
    return std::nullopt;
  };
  if (const auto why = make_private(folder, notes)) return skip(*why);
  const auto socket = folder / name;
  sockaddr_un address;
  if (!socket_address(socket, address)) {
    return skip("the socket's path would be " + std::to_string(socket.string().size()) +
                " bytes, more than " + std::to_string(sizeof address.sun_path - 1));
  }
  // The lock is ours, and the name belongs to this lock: what is there is left from an
  // instance that has ended.
  ::unlink(socket.c_str());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return skip(error_text(errno));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 8) != 0) {
    const std::string why = error_text(errno);
    ::close(fd);
    return skip(why);
  }
  return Listening{fd, socket};
}

}  // namespace

std::vector<fs::path> socket_folders(std::string_view app_id) {
  std::vector<fs::path> folders;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') folders.push_back(fs::path(runtime) / app_id);
  folders.push_back(fs::path("/tmp") / (std::string(app_id) + "-" + std::to_string(::getuid())));
  return folders;
}

SingleInstance::SingleInstance(int lock_fd, int listen_fd, std::optional<fs::path> socket)
    : lock_fd_(lock_fd), listen_fd_(listen_fd), socket_(std::move(socket)) {}

SingleInstance::Claim SingleInstance::claim(const Places& places,
                                            const std::vector<std::string>& args) {
  std::vector<std::string> notes;
  std::vector<fs::path> folders = places.socket_folders;
  if (places.data_folder) folders.push_back(*places.data_folder);

  // The lock: in the data folder, which two instances must never share; without one, in the
  // first folder fit for the socket.
  std::optional<fs::path> lock_folder;
  std::vector<std::string> unfit;
  if (places.data_folder) {
    if (const auto why = make_private(*places.data_folder, notes)) {
      unfit.push_back(places.data_folder->string() + ": " + *why);
    } else {
      lock_folder = places.data_folder;
    }
  }
  for (std::size_t i = 0; !lock_folder && i < folders.size(); ++i) {
    if (const auto why = make_private(folders[i], notes)) {
      unfit.push_back(folders[i].string() + ": " + *why);
    } else {
      lock_folder = folders[i];
    }
  }
  if (!lock_folder) {
    std::string error = "no folder can hold the instance lock";
    for (const auto& u : unfit) error += "; " + u;
    return {Outcome::failed, nullptr, error, std::move(notes)};
  }

  const auto lock_path = *lock_folder / LOCK_FILE;
  const int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd < 0) {
    return {Outcome::failed, nullptr, "cannot open " + lock_path.string() + ": " + error_text(errno),
            std::move(notes)};
  }

  if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(lock_fd);
    // Another instance holds the lock; it may still be making its socket.
    std::string socket;
    const auto deadline = std::chrono::steady_clock::now() + FIND_WAIT;
    do {
      socket = read_socket_path(lock_path);
      if (!socket.empty()) {
        switch (hand_over(socket, args)) {
          case HandOver::taken:
            return {Outcome::handed_over, nullptr, {}, {}};
          case HandOver::refused:
            return {Outcome::unanswered, nullptr, REFUSED_TEXT, {}};
          case HandOver::silent:
            return {Outcome::unanswered, nullptr, SILENT_TEXT, {}};
          case HandOver::no_listener:
            break;
        }
      }
      ::usleep(50 * 1000);
    } while (std::chrono::steady_clock::now() < deadline);
    return {Outcome::unanswered, nullptr,
            socket.empty() ? "the running instance takes no arguments: it has no socket"
                           : "the running instance does not listen on " + socket,
            {}};
  }

  const std::string name = socket_name(places.data_folder);
  std::optional<Listening> listening;
  for (std::size_t i = 0; !listening && i < folders.size(); ++i) {
    listening = listen_in(folders[i], name, notes);
  }
  if (!listening) {
    (void)!::ftruncate(lock_fd, 0);
    notes.push_back("no instance socket anywhere: later launches cannot hand their arguments over");
    return {Outcome::primary,
            std::unique_ptr<SingleInstance>(new SingleInstance(lock_fd, -1, std::nullopt)),
            {},
            std::move(notes)};
  }
  write_socket_path(lock_fd, listening->socket);
  return {Outcome::primary,
          std::unique_ptr<SingleInstance>(
              new SingleInstance(lock_fd, listening->fd, std::move(listening->socket))),
          {},
          std::move(notes)};
}

void SingleInstance::listen(std::function<void(std::vector<std::string>)> on_launch) {
  if (listen_fd_ < 0) return;
  listener_ = std::thread([this, on_launch = std::move(on_launch)] {
    for (;;) {
      const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;  // the socket was shut down
      }
      // Only the same user may hand over arguments.
      if (same_user(fd)) {
        if (auto args = read_message(fd)) {
          on_launch(std::move(*args));
          write_all(fd, std::string_view(&TAKEN, 1));
        }
      }
      ::close(fd);
    }
  });
}

SingleInstance::~SingleInstance() {
  if (listen_fd_ >= 0) {
    ::shutdown(listen_fd_, SHUT_RDWR);
    if (listener_.joinable()) listener_.join();
    ::close(listen_fd_);
  }
  if (socket_) ::unlink(socket_->c_str());
  ::close(lock_fd_);
}

}  // namespace lumeira::platform
