// A program the Windows system tests run as a process of its own:
//   instance FOLDER ARG...   claims the single instance for FOLDER with the arguments and
//                            prints the outcome ("handed_over", "unanswered: why", ...)
//   hold FOLDER              claims it, prints the outcome, and holds it until its standard
//                            input closes
//   crash FOLDER KIND        installs the crash handler with FOLDER as the data folder,
//                            prints "range BEGIN END" (the failing function's offsets in
//                            this program) and fails: access, library, throw, abort or
//                            thread (access on a thread of its own);
//                            the filter it installed before the handler prints "earlier
//                            filter" when the handler calls it
//   echo EVENT FILE ARG...   writes its arguments to FILE, one a line, then sets EVENT
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "log/crash.hpp"
#include "log/log.hpp"
#include "platform/platform.hpp"
#include "platform/windows/text.hpp"

namespace {

using lumeira::platform::windows::narrow;
using lumeira::platform::windows::widen;

std::vector<std::string> arguments() {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(narrow(wide[i]));
  LocalFree(wide);
  return out;
}

const char* outcome_name(lumeira::platform::InstanceClaim::Outcome outcome) {
  using Outcome = lumeira::platform::InstanceClaim::Outcome;
  switch (outcome) {
    case Outcome::primary: return "primary";
    case Outcome::handed_over: return "handed_over";
    case Outcome::unanswered: return "unanswered";
    case Outcome::failed: return "failed";
  }
  return "?";
}

void print_range(void* function) {
  DWORD64 base = 0;
  const PRUNTIME_FUNCTION entry = RtlLookupFunctionEntry(reinterpret_cast<DWORD64>(function), &base, nullptr);
  if (entry == nullptr) {
    std::printf("range 0 0\n");
  } else {
    std::printf("range %lx %lx\n", static_cast<unsigned long>(entry->BeginAddress),
                static_cast<unsigned long>(entry->EndAddress));
  }
  std::fflush(stdout);
}

volatile int* volatile nowhere = nullptr;

[[gnu::noinline]] void fail_by_access() {
  print_range(reinterpret_cast<void*>(&fail_by_access));
  *nowhere = 1;
}

[[gnu::noinline]] void fail_in_library() {
  print_range(reinterpret_cast<void*>(&fail_in_library));
  size_t (*volatile length)(const char*) = &std::strlen;
  std::printf("%d\n", static_cast<int>(length(const_cast<const char*>(reinterpret_cast<volatile char*>(nowhere)))));
}

[[gnu::noinline]] void fail_by_throw() {
  print_range(reinterpret_cast<void*>(&fail_by_throw));
  throw std::runtime_error("the child gave up\nwith a second line");
}

[[gnu::noinline]] void fail_by_abort() {
  print_range(reinterpret_cast<void*>(&fail_by_abort));
  std::abort();
}

// The filter installed before the crash handler, which must call it. It ends the process
// at once rather than let the system start a debugger.
LONG WINAPI earlier_filter(EXCEPTION_POINTERS*) {
  std::printf("earlier filter\n");
  std::fflush(stdout);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

int main() {
  const auto args = arguments();
  if (args.size() < 3) return 2;
  const std::string mode = args[1];
  if (mode == "instance" || mode == "hold") {
    const std::vector<std::string> rest(args.begin() + 3, args.end());
    auto claim = lumeira::platform::claim_instance(std::filesystem::path(widen(args[2])), rest);
    std::printf("%s%s%s\n", outcome_name(claim.outcome), claim.error.empty() ? "" : ": ",
                claim.error.c_str());
    std::fflush(stdout);
    if (mode == "hold") {
      char ignored[64];
      DWORD got = 0;
      while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), ignored, sizeof ignored, &got, nullptr) && got > 0) {
      }
    }
    return 0;
  }
  if (mode == "crash" && args.size() == 4) {
    // No dialog, and no debugger started for the failure.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(earlier_filter);
    lumeira::log::set_folder(std::filesystem::path(widen(args[2])));
    lumeira::crash::install();
    if (args[3] == "access") fail_by_access();
    if (args[3] == "library") fail_in_library();
    if (args[3] == "throw") fail_by_throw();
    if (args[3] == "abort") fail_by_abort();
    if (args[3] == "thread") std::thread(fail_by_access).join();
    return 3;
  }
  if (mode == "echo" && args.size() >= 4) {
    {
      std::ofstream out(std::filesystem::path(widen(args[3])), std::ios::binary);
      for (std::size_t i = 4; i < args.size(); ++i) out << args[i] << '\n';
    }
    const HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, widen(args[2]).c_str());
    if (event == nullptr) return 4;
    SetEvent(event);
    CloseHandle(event);
    return 0;
  }
  return 2;
}
