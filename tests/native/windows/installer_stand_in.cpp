// Installed as lumeira.exe by the installer's test, in place of the real program (which needs
// the WebView2 runtime): it keeps the real one-instance rule and the real window that hears
// the session's end, and writes what happens to it to the file that LUMEIRA_STAND_IN_RECORD
// names (else launches.txt beside itself), one a line:
//   started ARG...   this launch became the running instance
//   handed ARG...    the running instance received a later launch's arguments
//   ending           the running instance was asked to end (as at log-off, or by the installer)
//   handed over      this launch handed its arguments to the running instance and ends
// With LUMEIRA_STAND_IN_DEAF=1 it makes no window that hears the session's end: a copy that
// cannot be asked to quit.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "platform/windows/session_end.hpp"
#include "platform/windows/text.hpp"

namespace {

using lumeira::platform::windows::narrow;

std::filesystem::path own_folder() {
  wchar_t path[MAX_PATH * 4] = {};
  GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
  return std::filesystem::path(path).parent_path();
}

std::filesystem::path record_file() {
  wchar_t path[MAX_PATH * 4] = {};
  const DWORD size = GetEnvironmentVariableW(L"LUMEIRA_STAND_IN_RECORD", path,
                                             static_cast<DWORD>(std::size(path)));
  if (size > 0 && size < std::size(path)) return path;
  return own_folder() / "launches.txt";
}

std::mutex record_lock;
void record(const std::string& line) {
  const std::lock_guard<std::mutex> hold(record_lock);
  std::ofstream out(record_file(), std::ios::app | std::ios::binary);
  out << line << "\n";
}

std::string joined(const std::string& word, const std::vector<std::string>& args) {
  std::string line = word;
  for (const std::string& arg : args) line += " " + arg;
  return line;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(narrow(wide[i]));
  LocalFree(wide);

  // The install folder keys the rule, so that the test's instance never meets a real one.
  auto claim = lumeira::platform::claim_instance(own_folder(), args);
  using Outcome = lumeira::platform::InstanceClaim::Outcome;
  if (claim.outcome == Outcome::handed_over) {
    record("handed over");
    return 0;
  }
  if (claim.outcome != Outcome::primary) {
    record("no instance: " + claim.error);
    return 1;
  }
  const DWORD ui = GetCurrentThreadId();
  claim.instance->listen([](std::vector<std::string> later) { record(joined("handed", later)); });
  wchar_t deaf[4] = {};
  std::unique_ptr<lumeira::platform::windows::SessionEnd> end;
  if (GetEnvironmentVariableW(L"LUMEIRA_STAND_IN_DEAF", deaf, 4) == 0 ||
      std::wstring(deaf) != L"1") {
    end = std::make_unique<lumeira::platform::windows::SessionEnd>(
        [] {
          record("ending");
          PostQuitMessage(0);
        },
        [ui](std::function<void()>) { PostThreadMessageW(ui, WM_QUIT, 0, 0); });
  }
  record(joined("started", args));
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}
