#include "log/crash.hpp"
#include "log/fixed_text.hpp"

#if !defined(_WIN32)
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>
#endif

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "log/log.hpp"
#include "json/json.hpp"
#include "system/files.hpp"

namespace lumeira::crash {
namespace {

std::atomic<bool> recorded{false};

}  // namespace

bool first_failure() { return !recorded.exchange(true); }

std::string current_exception_text() {
  const std::exception_ptr current = std::current_exception();
  if (!current) return {};
  try {
    std::rethrow_exception(current);
  } catch (const std::exception& e) {
    return e.what();
  } catch (const std::string& s) {
    return s;
  } catch (const char* s) {
    return s ? s : "";
  } catch (...) {
  }
  return {};
}

#if !defined(_WIN32)
// The handler on Linux and other POSIX systems: std::terminate and the fatal signals.
namespace {

constexpr std::array<int, 5> FATAL_SIGNALS = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

// Everything the signal path needs is prepared at install time: a signal handler may not
// allocate, so paths and names live in fixed buffers.
struct Prepared {
  char log_path[4096] = {};
  char crash_path[4096] = {};
  char program[256] = "lumeira";
  std::uintptr_t program_base = 0;
  std::uintptr_t program_end = 0;
};
Prepared prepared;

std::terminate_handler previous_terminate = nullptr;
std::array<struct sigaction, 5> previous_actions{};

// --- helpers for the signal path (async-signal-safe only) ---------------------------

using Buffer = FixedText;

void write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

const char* signal_name(int signal) {
  switch (signal) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGABRT:
      return "SIGABRT";
    case SIGBUS:
      return "SIGBUS";
    case SIGFPE:
      return "SIGFPE";
    case SIGILL:
      return "SIGILL";
    default:
      return "signal";
  }
}

std::uintptr_t fault_address(void* context) {
  auto* uc = static_cast<ucontext_t*>(context);
  if (uc == nullptr) return 0;
#if defined(__x86_64__)
  return static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return static_cast<std::uintptr_t>(uc->uc_mcontext.pc);
#else
  return 0;
#endif
}

bool in_program(std::uintptr_t address) {
  return address >= prepared.program_base && address < prepared.program_end;
}

// "lumeira:0x1a2b", the offset inside the program (addr2line turns it into a source line).
// A failure inside a library is placed at the program's frame that called into it, found
// by walking the stack (backtrace was loaded at install time, so it allocates nothing now).
[[gnu::noinline]] void add_code_location(Buffer& out, std::uintptr_t fault) {
  std::uintptr_t address = fault;
  if (!in_program(address)) {
    void* frames[64];
    const int count = backtrace(frames, 64);
    for (int i = 2; i < count; ++i) {  // past this function and the signal handler
      const auto frame = reinterpret_cast<std::uintptr_t>(frames[i]);
      if (in_program(frame)) {
        address = frame;
        break;
      }
    }
  }
  if (in_program(address)) {
    out.add(prepared.program);
    out.add(":0x");
    out.add_unsigned(address - prepared.program_base, 16);
  } else {
    out.add("unknown:0x");
    out.add_unsigned(address, 16);
  }
}

[[gnu::noinline]] void on_fatal_signal(int signal, siginfo_t* info, void* context) {
  if (first_failure()) {
    Buffer location;
    add_code_location(location, fault_address(context));
    location.text[location.size] = '\0';

    // The log lock is tried briefly rather than waited for: the failing thread may be the
    // one holding it.
    bool locked = false;
    for (int i = 0; i < 100 && !locked; ++i) {
      locked = log::lock().try_lock();
      if (!locked) {
        const timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
      }
    }
    if (prepared.log_path[0] != '\0') {
      Buffer line;
      line.add_unsigned(static_cast<unsigned long long>(time(nullptr)), 10);
      line.add(" CRASH fatal signal ");
      line.add(signal_name(signal));
      line.add(" at ");
      line.add(location.text);
      line.add("\n");
      const int fd = ::open(prepared.log_path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
      if (fd >= 0) {
        write_all(fd, line.text, line.size);
        ::close(fd);
      }
    }
    if (locked) log::lock().unlock();
    if (prepared.crash_path[0] != '\0') {
      Buffer record;
      record.add("{\"message\":\"fatal signal ");
      record.add(signal_name(signal));
      record.add("\",\"location\":\"");
      record.add(location.text);
      record.add("\",\"app_version\":\"");
      record.add(APP_VERSION.data());
      record.add("\"}");
      const int fd = ::open(prepared.crash_path, O_WRONLY | O_TRUNC | O_CREAT | O_CLOEXEC, 0600);
      if (fd >= 0) {
        write_all(fd, record.text, record.size);
        ::close(fd);
      }
    }
  }

  // Chain to the handler installed before ours; with none, die of the signal as usual.
  for (std::size_t i = 0; i < FATAL_SIGNALS.size(); ++i) {
    if (FATAL_SIGNALS[i] != signal) continue;
    const struct sigaction& before = previous_actions[i];
    if (before.sa_flags & SA_SIGINFO) {
      if (before.sa_sigaction != nullptr) return before.sa_sigaction(signal, info, context);
    } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN &&
               before.sa_handler != nullptr) {
      return before.sa_handler(signal);
    }
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  raise(signal);
}

// --- the ordinary path -------------------------------------------------------------

bool runtime_module(const char* path) {
  return path == nullptr || std::strstr(path, "libstdc++") != nullptr ||
         std::strstr(path, "libgcc_s") != nullptr || std::strstr(path, "libc.so") != nullptr;
}

// Where an exception was thrown: std::terminate runs before any unwinding, so the stack
// still holds the throwing frame, the first one outside this file and the C++ runtime.
// `own_frames` is the number of this file's frames on top (this function's included).
[[gnu::noinline]] std::string throwing_location(int own_frames) {
  std::array<void*, 48> frames{};
  const int count = backtrace(frames.data(), static_cast<int>(frames.size()));
  for (int i = own_frames; i < count; ++i) {
    Dl_info info{};
    if (dladdr(frames[i], &info) == 0) continue;
    if (runtime_module(info.dli_fname)) continue;
    const char* name = std::strrchr(info.dli_fname, '/');
    std::ostringstream out;
    out << (name ? name + 1 : info.dli_fname) << ":0x" << std::hex
        << (reinterpret_cast<std::uintptr_t>(frames[i]) -
            reinterpret_cast<std::uintptr_t>(info.dli_fbase));
    return out.str();
  }
  return "unknown:0";
}

[[noreturn, gnu::noinline]] void on_terminate() {
  if (first_failure()) {
    record(current_exception_text(), throwing_location(2));
  }
  if (previous_terminate != nullptr) previous_terminate();
  std::abort();
}

void prepare_paths() {
  const auto dir = log::folder();
  if (dir) {
    // Made here, first thing at start, so the folder is private before anything is in it.
    system::make_private_folder(*dir);
    std::snprintf(prepared.log_path, sizeof prepared.log_path, "%s",
                  (*dir / log::LOG_FILE).c_str());
    std::snprintf(prepared.crash_path, sizeof prepared.crash_path, "%s",
                  (*dir / CRASH_FILE).c_str());
  } else {
    prepared.log_path[0] = prepared.crash_path[0] = '\0';
  }
}

void prepare_program() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n > 0) {
    path[n] = '\0';
    const char* name = std::strrchr(path, '/');
    name = name ? name + 1 : path;
    const std::size_t length = std::min(std::strlen(name), sizeof prepared.program - 1);
    std::memcpy(prepared.program, name, length);
    prepared.program[length] = '\0';
  }
  // The first object dl_iterate_phdr reports is the program itself.
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void*) -> int {
        std::uintptr_t end = 0;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const auto& h = info->dlpi_phdr[i];
          if (h.p_type == PT_LOAD) end = std::max<std::uintptr_t>(end, h.p_vaddr + h.p_memsz);
        }
        prepared.program_base = info->dlpi_addr;
        prepared.program_end = info->dlpi_addr + end;
        return 1;
      },
      nullptr);
}

void install_alternate_stack() {
  // A stack overflow can only be recorded on a stack of its own.
  static std::array<char, 64 * 1024> stack{};
  stack_t alt{};
  alt.ss_sp = stack.data();
  alt.ss_size = stack.size();
  sigaltstack(&alt, nullptr);
}

}  // namespace

void install() {
  prepare_paths();
  prepare_program();
  install_alternate_stack();
  void* warm[1];
  backtrace(warm, 1);  // loads the unwinder now rather than inside a signal handler
  previous_terminate = std::set_terminate(on_terminate);
  for (std::size_t i = 0; i < FATAL_SIGNALS.size(); ++i) {
    struct sigaction action {};
    action.sa_sigaction = on_fatal_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(FATAL_SIGNALS[i], &action, &previous_actions[i]);
  }
}

#endif

std::string crash_message(std::string_view payload) {
  if (payload.empty()) return "panic";
  auto first = payload.substr(0, payload.find('\n'));
  if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
  return std::string(log::first_characters(first, MAX_MESSAGE));
}

std::string source_location_text(const std::source_location& where) {
  std::string_view file = where.file_name();
  const auto src = file.rfind("/src/");
  if (src != std::string_view::npos) file = file.substr(src + 1);
  return std::string(file) + ":" + std::to_string(where.line());
}

void record(std::string_view payload, std::string_view location) {
  const std::string message = crash_message(payload);
  log::line("CRASH " + message + " at " + std::string(location));
  const auto dir = log::folder();
  if (!dir) return;
  std::ofstream out(*dir / CRASH_FILE, std::ios::binary | std::ios::trunc);
  out << to_json(Crash{message, std::string(location), std::string(APP_VERSION)});
}

void fail(std::string_view message, std::source_location where) {
  recorded.store(true);
  record(message, source_location_text(where));
  std::cerr << message << '\n';
  std::_Exit(1);
}

std::string to_json(const Crash& crash) {
  Json j = Json::object();
  j["message"] = crash.message;
  j["location"] = crash.location;
  j["app_version"] = crash.app_version;
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<Crash> read_crash(std::string_view text) {
  const auto json = json::parse_strict(text);
  if (!json || !json->is_object()) return std::nullopt;
  Crash crash;
  for (auto [key, field] :
       {std::pair{"message", &crash.message}, std::pair{"location", &crash.location},
        std::pair{"app_version", &crash.app_version}}) {
    const auto it = json->find(key);
    if (it == json->end() || !it->is_string()) return std::nullopt;
    *field = it->get<std::string>();
  }
  return crash;
}

std::optional<Crash> take_crash(const std::optional<std::filesystem::path>& folder) {
  if (!folder) return std::nullopt;
  const auto file = *folder / CRASH_FILE;
  std::string text;
  bool read = false;
  {
    std::ifstream in(file, std::ios::binary);
    if (in) {
      std::ostringstream whole;
      whole << in.rdbuf();
      read = !in.bad();
      text = whole.str();
    }
  }
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
  if (!read) return std::nullopt;
  return read_crash(text);
}

}  // namespace lumeira::crash
