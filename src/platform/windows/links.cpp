// Starting a program for a link (explorer.exe with an address) without waiting for it.

#include <windows.h>

#include "platform/windows/text.hpp"
#include "system/links.hpp"

namespace lumeira::system {

void launch_detached(const Launch& launch) {
  if (launch.argv.empty()) return;
  // No program name: CreateProcessW looks for the first word on the system's search path.
  std::wstring line = platform::windows::widen(windows_command_line(launch.argv));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

}  // namespace lumeira::system
