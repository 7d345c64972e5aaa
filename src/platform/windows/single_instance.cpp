#include "platform/windows/single_instance.hpp"

#include <sddl.h>

#include <cstdio>

#include "platform/windows/text.hpp"
#include "system/data_folder.hpp"

namespace lumeira::platform::windows {
namespace {

using Outcome = InstanceClaim::Outcome;
using Clock = std::chrono::steady_clock;

// How long a later launch keeps trying to reach the running instance: it may be busy with
// another launch, or have ended an instant ago and left the name to this one.
constexpr auto FIND_WAIT = std::chrono::seconds(5);
constexpr DWORD PIPE_BUFFER = 4096;

struct Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  Handle() = default;
  explicit Handle(HANDLE handle) : h(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  bool valid() const { return h != nullptr && h != INVALID_HANDLE_VALUE; }
};

struct LocalMemory {
  void* p = nullptr;
  ~LocalMemory() {
    if (p != nullptr) LocalFree(p);
  }
};

// The user a process runs as, as the bytes of its SID; none when its token cannot be read.
std::optional<std::vector<BYTE>> user_sid_of(HANDLE process) {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &raw)) return std::nullopt;
  const Handle token(raw);
  DWORD size = 0;
  GetTokenInformation(token.h, TokenUser, nullptr, 0, &size);
  if (size == 0) return std::nullopt;
  std::vector<BYTE> buffer(size);
  if (!GetTokenInformation(token.h, TokenUser, buffer.data(), size, &size)) return std::nullopt;
  const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
  const DWORD length = GetLengthSid(user->User.Sid);
  const auto* sid = static_cast<const BYTE*>(user->User.Sid);
  return std::vector<BYTE>(sid, sid + length);
}

std::optional<std::vector<BYTE>> my_sid() { return user_sid_of(GetCurrentProcess()); }

bool runs_as_me(DWORD pid) {
  const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process.valid()) return false;
  auto theirs = user_sid_of(process.h);
  auto mine = my_sid();
  return theirs && mine && EqualSid(theirs->data(), mine->data());
}

std::optional<std::wstring> sid_text(std::vector<BYTE>& sid, std::string& error) {
  LocalMemory text;
  if (!ConvertSidToStringSidW(sid.data(), reinterpret_cast<wchar_t**>(&text.p))) {
    error = "the user's SID cannot be written: " + error_text(GetLastError());
    return std::nullopt;
  }
  return std::wstring(static_cast<const wchar_t*>(text.p));
}

enum class Io { done, failed, stopped, timed_out };

// Carries an overlapped read or write to its end: done, failed, or cancelled because the
// instance stops (`stop`, may be null) or `wait` ran out.
Io finish(HANDLE file, OVERLAPPED& overlapped, BOOL started, HANDLE stop, DWORD wait,
          DWORD& bytes) {
  bytes = 0;
  if (!started && GetLastError() != ERROR_IO_PENDING) return Io::failed;
  HANDLE events[2] = {overlapped.hEvent, stop};
  const DWORD count = stop != nullptr ? 2 : 1;
  const DWORD woke = WaitForMultipleObjects(count, events, FALSE, wait);
  if (woke == WAIT_OBJECT_0) {
    return GetOverlappedResult(file, &overlapped, &bytes, FALSE) ? Io::done : Io::failed;
  }
  CancelIoEx(file, &overlapped);
  GetOverlappedResult(file, &overlapped, &bytes, TRUE);
  return woke == WAIT_OBJECT_0 + 1 ? Io::stopped : Io::timed_out;
}

Io write_all(HANDLE file, HANDLE event, std::string_view data, HANDLE stop, DWORD wait) {
  while (!data.empty()) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = event;
    DWORD bytes = 0;
    const BOOL started =
        WriteFile(file, data.data(), static_cast<DWORD>(data.size()), nullptr, &overlapped);
    const Io io = finish(file, overlapped, started, stop, wait, bytes);
    if (io != Io::done) return io;
    if (bytes == 0) return Io::failed;
    data.remove_prefix(bytes);
  }
  return Io::done;
}

Io read_some(HANDLE file, HANDLE event, char* buffer, DWORD size, HANDLE stop, DWORD wait,
             DWORD& bytes) {
  OVERLAPPED overlapped{};
  overlapped.hEvent = event;
  const BOOL started = ReadFile(file, buffer, size, nullptr, &overlapped);
  const Io io = finish(file, overlapped, started, stop, wait, bytes);
  return io == Io::done && bytes == 0 ? Io::failed : io;
}

DWORD milliseconds_until(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<DWORD>(left.count()) : 0;
}

// The pipe is open to its owner alone: no other user can connect, let alone write.
struct UserOnly {
  LocalMemory descriptor;
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
};
bool make_user_only(UserOnly& out, std::string& error) {
  auto sid = my_sid();
  if (!sid) {
    error = "the user's SID cannot be read: " + error_text(GetLastError());
    return false;
  }
  const auto text = sid_text(*sid, error);
  if (!text) return false;
  const std::wstring sddl = L"D:P(A;;GA;;;" + *text + L")";
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                            &out.descriptor.p, nullptr)) {
    error = "the pipe's access rules cannot be made: " + error_text(GetLastError());
    return false;
  }
  out.attributes.lpSecurityDescriptor = out.descriptor.p;
  return true;
}

enum class HandOver { taken, refused, silent, gone, busy, other_user, unreachable };

// Hands the arguments to the instance that holds `name`, if it runs as this user.
HandOver hand_over(const std::wstring& name, const std::vector<std::string>& args,
                   DWORD answer_wait, Clock::time_point deadline, std::string& error) {
  Handle pipe;
  for (;;) {
    // Identification only: the instance may learn who connects but never act as this user.
    pipe.h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                         nullptr);
    if (pipe.valid()) break;
    const DWORD e = GetLastError();
    if (e == ERROR_FILE_NOT_FOUND) return HandOver::gone;
    if (e == ERROR_ACCESS_DENIED) return HandOver::other_user;
    if (e != ERROR_PIPE_BUSY) {
      error = error_text(e);
      return HandOver::unreachable;
    }
    // Busy with another launch: wait for it to be free again.
    const DWORD left = milliseconds_until(deadline);
    if (left == 0) return HandOver::busy;
    if (!WaitNamedPipeW(name.c_str(), left) && GetLastError() != ERROR_FILE_NOT_FOUND &&
        milliseconds_until(deadline) == 0) {
      return HandOver::busy;
    }
  }
  ULONG server = 0;
  if (!GetNamedPipeServerProcessId(pipe.h, &server) || !runs_as_me(server)) {
    return HandOver::other_user;
  }
  const Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event.valid()) {
    error = error_text(GetLastError());
    return HandOver::unreachable;
  }
  // The instance may refuse a message from its first bytes: a failed write still leaves its
  // answer to read.
  write_all(pipe.h, event.h, encode_arguments(args), nullptr, answer_wait);
  char answer = 0;
  DWORD bytes = 0;
  if (read_some(pipe.h, event.h, &answer, 1, nullptr, answer_wait, bytes) == Io::done) {
    if (answer == ANSWER_TAKEN) return HandOver::taken;
    if (answer == ANSWER_REFUSED) return HandOver::refused;
  }
  return HandOver::silent;
}

std::string folder_hash(const std::filesystem::path& folder) {
  std::uint64_t hash = 14695981039346656037ull;  // 64-bit FNV-1a of the UTF-8 path
  for (const unsigned char c : narrow(folder.wstring())) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char text[20];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

}  // namespace

std::optional<std::wstring> instance_pipe_name(const std::optional<std::filesystem::path>& data_folder,
                                               std::string& error) {
  auto sid = my_sid();
  if (!sid) {
    error = "the user's SID cannot be read: " + error_text(GetLastError());
    return std::nullopt;
  }
  const auto text = sid_text(*sid, error);
  if (!text) return std::nullopt;
  std::wstring name = L"\\\\.\\pipe\\" + widen(system::APP_ID) + L"-" + *text;
  if (data_folder) name += L"-" + widen(folder_hash(*data_folder));
  return name;
}

SingleInstance::SingleInstance(HANDLE pipe, HANDLE stop, Options options)
    : pipe_(pipe), stop_(stop), io_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      options_(options) {}

SingleInstance::~SingleInstance() {
  SetEvent(stop_);
  if (listener_.joinable()) listener_.join();
  CloseHandle(pipe_);
  CloseHandle(stop_);
  if (io_ != nullptr) CloseHandle(io_);
}

InstanceClaim SingleInstance::claim(const std::wstring& pipe_name,
                                    const std::vector<std::string>& args, Options options) {
  InstanceClaim out;
  UserOnly security;
  if (!make_user_only(security, out.error)) {
    out.outcome = Outcome::failed;
    return out;
  }
  const std::string shown = narrow(pipe_name);
  const auto deadline = Clock::now() + FIND_WAIT;
  const auto answer_wait = static_cast<DWORD>(options.answer_wait.count());
  for (;;) {
    // A pipe of one instance that only its first maker may create: the claim itself.
    HANDLE pipe = CreateNamedPipeW(
        pipe_name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, PIPE_BUFFER,
        PIPE_BUFFER, 0, &security.attributes);
    if (pipe != INVALID_HANDLE_VALUE) {
      HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
      if (stop == nullptr) {
        const DWORD e = GetLastError();
        CloseHandle(pipe);
        return {Outcome::failed, nullptr, "the instance cannot be made: " + error_text(e), {}};
      }
      out.outcome = Outcome::primary;
      out.instance.reset(new SingleInstance(pipe, stop, options));
      return out;
    }
    const DWORD e = GetLastError();
    if (e != ERROR_ACCESS_DENIED && e != ERROR_PIPE_BUSY) {
      return {Outcome::failed, nullptr, "the pipe " + shown + " cannot be made: " + error_text(e), {}};
    }
    std::string why;
    switch (hand_over(pipe_name, args, answer_wait, deadline, why)) {
      case HandOver::taken:
        return {Outcome::handed_over, nullptr, {}, {}};
      case HandOver::refused:
        return {Outcome::unanswered, nullptr, REFUSED_TEXT, {}};
      case HandOver::silent:
        return {Outcome::unanswered, nullptr, SILENT_TEXT, {}};
      case HandOver::other_user:
        // Someone else holds our name: better two instances than none.
        return {Outcome::failed, nullptr, "the pipe " + shown + " is held by another user", {}};
      case HandOver::unreachable:
        return {Outcome::unanswered, nullptr,
                "the running instance cannot be reached on " + shown + ": " + why, {}};
      case HandOver::busy:
        return {Outcome::unanswered, nullptr, "the running instance does not listen on " + shown, {}};
      case HandOver::gone:
        // It ended between the two calls: the name is free to claim again.
        if (Clock::now() >= deadline) {
          return {Outcome::unanswered, nullptr, "the running instance does not listen on " + shown,
                  {}};
        }
        break;
    }
  }
}

void SingleInstance::listen(std::function<void(std::vector<std::string>)> on_launch) {
  if (listener_.joinable() || io_ == nullptr) return;
  listener_ = std::thread([this, on_launch = std::move(on_launch)] { serve(on_launch); });
}

void SingleInstance::serve(const std::function<void(std::vector<std::string>)>& on_launch) {
  while (WaitForSingleObject(stop_, 0) != WAIT_OBJECT_0) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = io_;
    bool connected = ConnectNamedPipe(pipe_, &overlapped) != 0;
    if (!connected) {
      const DWORD e = GetLastError();
      if (e == ERROR_PIPE_CONNECTED) {
        connected = true;
      } else if (e == ERROR_IO_PENDING) {
        DWORD ignored = 0;
        const Io io = finish(pipe_, overlapped, FALSE, stop_, INFINITE, ignored);
        if (io == Io::stopped) return;
        connected = io == Io::done;
      } else if (e != ERROR_NO_DATA) {
        return;  // the pipe takes no launches any more; going round would only spin
      }
      // ERROR_NO_DATA: a launch came and went before it was seen.
    }
    if (connected) serve_one(on_launch);
    DisconnectNamedPipe(pipe_);
  }
}

void SingleInstance::serve_one(const std::function<void(std::vector<std::string>)>& on_launch) {
  const auto wait = static_cast<DWORD>(options_.answer_wait.count());
  // The pipe admits this user alone; this holds even if its access rules were weakened.
  ULONG client = 0;
  if (!GetNamedPipeClientProcessId(pipe_, &client) || !runs_as_me(client)) return;

  std::string bytes;
  char buffer[PIPE_BUFFER];
  std::optional<std::vector<std::string>> args;
  char answer = ANSWER_TAKEN;
  for (;;) {
    DWORD got = 0;
    if (read_some(pipe_, io_, buffer, sizeof buffer, stop_, wait, got) != Io::done) return;
    bytes.append(buffer, got);
    bool invalid = false;
    args = read_arguments(bytes, invalid);
    if (args) break;
    if (invalid || bytes.size() > MAX_MESSAGE_BYTES) {
      answer = ANSWER_REFUSED;
      break;
    }
  }
  if (args) on_launch(std::move(*args));
  if (write_all(pipe_, io_, std::string_view(&answer, 1), stop_, wait) != Io::done) return;
  // Disconnecting throws away what the launch has not read yet: wait until it closes its end
  // (reading whatever it still sends).
  DWORD got = 0;
  while (read_some(pipe_, io_, buffer, sizeof buffer, stop_, wait, got) == Io::done) {
  }
}

}  // namespace lumeira::platform::windows

namespace lumeira::platform {

InstanceClaim claim_instance(const std::optional<std::filesystem::path>& data_folder,
                             const std::vector<std::string>& args) {
  std::string error;
  const auto name = windows::instance_pipe_name(data_folder, error);
  if (!name) return {InstanceClaim::Outcome::failed, nullptr, error, {}};
  return windows::SingleInstance::claim(*name, args, {});
}

}  // namespace lumeira::platform
