// The crash handler on Windows: unhandled structured exceptions (access violations, stack
// overflows, illegal instructions, ...) on any thread, std::terminate, and abort's SIGABRT.
// The failing place is written as a module and an offset in it, "lumeira.exe+0x1a2b3",
// which the linker's map or addr2line turns into a source line.

#include <windows.h>

#include <cxxabi.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include "log/crash.hpp"
#include "log/fixed_text.hpp"
#include "log/log.hpp"
#include "system/files.hpp"

namespace lumeira::crash {
namespace {

// The codes of the C++ runtime's own exceptions (libgcc's unwinder raises them for every
// throw, and the runtime's filter lets them go on so that std::terminate runs).
constexpr DWORD GCC_THROW = 0x20474343;

// Everything the exception path needs is prepared at install time: the heap may be what
// failed, so paths and names live in fixed buffers and nothing is allocated there.
struct Prepared {
  wchar_t log_path[4096] = {};
  wchar_t crash_path[4096] = {};
  HMODULE program = nullptr;
};
Prepared prepared;

LPTOP_LEVEL_EXCEPTION_FILTER previous_filter = nullptr;
std::terminate_handler previous_terminate = nullptr;
void (*previous_abort)(int) = SIG_DFL;

using Buffer = FixedText;

const char* exception_name(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION: return "EXCEPTION_ACCESS_VIOLATION";
    case EXCEPTION_STACK_OVERFLOW: return "EXCEPTION_STACK_OVERFLOW";
    case EXCEPTION_ILLEGAL_INSTRUCTION: return "EXCEPTION_ILLEGAL_INSTRUCTION";
    case EXCEPTION_PRIV_INSTRUCTION: return "EXCEPTION_PRIV_INSTRUCTION";
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return "EXCEPTION_INT_DIVIDE_BY_ZERO";
    case EXCEPTION_INT_OVERFLOW: return "EXCEPTION_INT_OVERFLOW";
    case EXCEPTION_IN_PAGE_ERROR: return "EXCEPTION_IN_PAGE_ERROR";
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED: return "EXCEPTION_ARRAY_BOUNDS_EXCEEDED";
    case EXCEPTION_DATATYPE_MISALIGNMENT: return "EXCEPTION_DATATYPE_MISALIGNMENT";
    case EXCEPTION_BREAKPOINT: return "EXCEPTION_BREAKPOINT";
    case EXCEPTION_SINGLE_STEP: return "EXCEPTION_SINGLE_STEP";
    case EXCEPTION_NONCONTINUABLE_EXCEPTION: return "EXCEPTION_NONCONTINUABLE_EXCEPTION";
    case EXCEPTION_INVALID_DISPOSITION: return "EXCEPTION_INVALID_DISPOSITION";
    case EXCEPTION_FLT_DIVIDE_BY_ZERO: return "EXCEPTION_FLT_DIVIDE_BY_ZERO";
    case EXCEPTION_FLT_INVALID_OPERATION: return "EXCEPTION_FLT_INVALID_OPERATION";
    case EXCEPTION_FLT_OVERFLOW: return "EXCEPTION_FLT_OVERFLOW";
    case EXCEPTION_FLT_UNDERFLOW: return "EXCEPTION_FLT_UNDERFLOW";
    case EXCEPTION_FLT_INEXACT_RESULT: return "EXCEPTION_FLT_INEXACT_RESULT";
    case EXCEPTION_FLT_DENORMAL_OPERAND: return "EXCEPTION_FLT_DENORMAL_OPERAND";
    case EXCEPTION_FLT_STACK_CHECK: return "EXCEPTION_FLT_STACK_CHECK";
    case 0xC0000374: return "STATUS_HEAP_CORRUPTION";
    default: return nullptr;
  }
}

HMODULE module_of(DWORD64 address) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                              GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(address), &module)) {
    return nullptr;
  }
  return module;
}

// "name.dll+0x1a2b": the module's file name (without its folder) and the offset.
bool add_module_location(Buffer& out, DWORD64 address) {
  const HMODULE module = module_of(address);
  if (module == nullptr) return false;
  wchar_t path[1024];
  const DWORD length = GetModuleFileNameW(module, path, 1024);
  if (length == 0 || length >= 1024) return false;
  const wchar_t* name = path;
  for (const wchar_t* c = path; *c != L'\0'; ++c) {
    if (*c == L'\\' || *c == L'/') name = c + 1;
  }
  char utf8[512];
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, name, -1, utf8, sizeof utf8, nullptr, nullptr);
  if (bytes <= 0) return false;
  out.add(utf8);
  out.add("+0x");
  out.add_unsigned(address - reinterpret_cast<DWORD64>(module), 16);
  return true;
}

// Where the failure happened: in the program itself, at the faulting instruction or, when
// that lies in a library, at the program's frame that called into it (found by unwinding a
// copy of the failing thread's context); otherwise in the module that failed.
void add_fault_location(Buffer& out, const CONTEXT& context, int skip_frames) {
  CONTEXT walk = context;
  const DWORD64 fault = walk.Rip;
  for (int frame = 0; frame < 64 && walk.Rip != 0; ++frame) {
    if (frame >= skip_frames && module_of(walk.Rip) == prepared.program) {
      add_module_location(out, walk.Rip);
      return;
    }
    DWORD64 image_base = 0;
    PRUNTIME_FUNCTION function = RtlLookupFunctionEntry(walk.Rip, &image_base, nullptr);
    if (function == nullptr) {
      // A leaf function: its return address is on top of the stack.
      if (walk.Rsp == 0) break;
      walk.Rip = *reinterpret_cast<const DWORD64*>(walk.Rsp);
      walk.Rsp += 8;
      continue;
    }
    void* handler_data = nullptr;
    DWORD64 establisher = 0;
    RtlVirtualUnwind(UNW_FLAG_NHANDLER, image_base, walk.Rip, function, &walk, &handler_data,
                     &establisher, nullptr);
  }
  if (add_module_location(out, fault)) return;
  out.add("unknown+0x");
  out.add_unsigned(fault, 16);
}

long long seconds_now() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const unsigned long long ticks =
      (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  constexpr unsigned long long EPOCH = 116444736000000000ull;  // 1970-01-01 in 100 ns ticks
  return ticks > EPOCH ? static_cast<long long>((ticks - EPOCH) / 10000000ull) : 0;
}

void write_file(const wchar_t* path, bool append, const Buffer& data) {
  if (path[0] == L'\0') return;
  const HANDLE file =
      CreateFileW(path, append ? FILE_APPEND_DATA : GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const char* at = data.text;
  DWORD left = static_cast<DWORD>(data.size);
  while (left > 0) {
    DWORD written = 0;
    if (!WriteFile(file, at, left, &written, nullptr) || written == 0) break;
    at += written;
    left -= written;
  }
  CloseHandle(file);
}

// The log line and crash.json, from fixed buffers only.
void write_record(const char* message_head, const char* message_tail, const char* location) {
  // The log lock is tried briefly rather than waited for: the failing thread may hold it.
  bool locked = false;
  for (int i = 0; i < 100 && !locked; ++i) {
    locked = log::lock().try_lock();
    if (!locked) Sleep(1);
  }
  Buffer line;
  line.add_unsigned(static_cast<unsigned long long>(seconds_now()), 10);
  line.add(" CRASH ");
  line.add(message_head);
  line.add(message_tail);
  line.add(" at ");
  line.add(location);
  line.add("\n");
  write_file(prepared.log_path, true, line);
  if (locked) log::lock().unlock();

  Buffer record;
  record.add("{\"message\":\"");
  record.add(message_head);
  record.add(message_tail);
  record.add("\",\"location\":\"");
  record.add(location);
  record.add("\",\"app_version\":\"");
  for (const char c : APP_VERSION) {
    const char one[2] = {c, '\0'};
    record.add(one);
  }
  record.add("\"}");
  write_file(prepared.crash_path, false, record);
}

LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* info) {
  const DWORD code = info->ExceptionRecord->ExceptionCode;
  // Success and informational codes (the C++ runtime's throws among them) are not failures.
  const bool failure = (code >> 30) >= 2;
  if (failure && first_failure()) {
    Buffer location;
    add_fault_location(location, *info->ContextRecord, 0);
    const char* name = exception_name(code);
    Buffer number;
    if (name == nullptr) {
      number.add("0x");
      number.add_unsigned(code, 16);
    }
    write_record("fatal exception ", name != nullptr ? name : number.c_str(), location.c_str());
  }
  return previous_filter != nullptr ? previous_filter(info) : EXCEPTION_CONTINUE_SEARCH;
}

[[gnu::noinline]] void on_abort(int signal) {
  if (first_failure()) {
    CONTEXT context{};
    RtlCaptureContext(&context);
    Buffer location;
    // Past this handler's own frame and the runtime's raise and abort.
    add_fault_location(location, context, 1);
    write_record("fatal signal ", "SIGABRT", location.c_str());
  }
  if (previous_abort != SIG_DFL && previous_abort != SIG_IGN && previous_abort != nullptr) {
    previous_abort(signal);
  }
}

DWORD64 function_start(DWORD64 address) {
  DWORD64 image_base = 0;
  const PRUNTIME_FUNCTION function = RtlLookupFunctionEntry(address, &image_base, nullptr);
  return function != nullptr ? image_base + function->BeginAddress : 0;
}

// Where an exception was thrown: std::terminate runs before any unwinding, so the stack
// still holds the runtime's throw and, below it, the throwing frame. The runtime is linked
// into the program, so it is told apart by its functions rather than its module.
[[gnu::noinline]] std::string throwing_location() {
  std::array<void*, 62> frames{};
  const USHORT count = RtlCaptureStackBackTrace(0, static_cast<DWORD>(frames.size()),
                                                frames.data(), nullptr);
  const DWORD64 throws[] = {function_start(reinterpret_cast<DWORD64>(&__cxxabiv1::__cxa_throw)),
                            function_start(reinterpret_cast<DWORD64>(&__cxxabiv1::__cxa_rethrow)),
                            function_start(reinterpret_cast<DWORD64>(&std::rethrow_exception))};
  const DWORD64 terminate = function_start(reinterpret_cast<DWORD64>(&std::terminate));
  std::optional<DWORD64> thrower;
  for (USHORT i = 0; i + 1 < count && !thrower; ++i) {
    const DWORD64 start = function_start(reinterpret_cast<DWORD64>(frames[i]) - 1);
    for (const DWORD64 t : throws) {
      if (start != 0 && start == t) thrower = reinterpret_cast<DWORD64>(frames[i + 1]);
    }
  }
  // Called without a throw (a noexcept function let one out, or std::terminate itself): the
  // first frame past the terminate call.
  for (USHORT i = 2; i < count && !thrower; ++i) {
    if (function_start(reinterpret_cast<DWORD64>(frames[i]) - 1) == terminate && i + 1 < count) {
      thrower = reinterpret_cast<DWORD64>(frames[i + 1]);
    }
  }
  Buffer out;
  if (!thrower || !add_module_location(out, *thrower)) return "unknown:0";
  return out.c_str();
}

[[noreturn, gnu::noinline]] void on_terminate() {
  if (first_failure()) record(current_exception_text(), throwing_location());
  if (previous_terminate != nullptr) previous_terminate();
  std::abort();
}

void copy_path(wchar_t (&to)[4096], const std::wstring& from) {
  if (from.size() >= 4096) {
    to[0] = L'\0';
    return;
  }
  from.copy(to, from.size());
  to[from.size()] = L'\0';
}

}  // namespace

void install() {
  if (const auto dir = log::folder()) {
    // Made here, first thing at start, so the folder is there before anything goes in it.
    system::make_private_folder(*dir);
    copy_path(prepared.log_path, (*dir / log::LOG_FILE).wstring());
    copy_path(prepared.crash_path, (*dir / CRASH_FILE).wstring());
  } else {
    prepared.log_path[0] = prepared.crash_path[0] = L'\0';
  }
  prepared.program = GetModuleHandleW(nullptr);
  // Room to record a stack overflow on the thread that overflowed (this one; other
  // threads record theirs in the guard page's room).
  ULONG guarantee = 64 * 1024;
  SetThreadStackGuarantee(&guarantee);
  previous_terminate = std::set_terminate(on_terminate);
  previous_filter = SetUnhandledExceptionFilter(on_unhandled_exception);
  previous_abort = std::signal(SIGABRT, on_abort);
  if (previous_abort == SIG_ERR) previous_abort = SIG_DFL;
}

}  // namespace lumeira::crash
