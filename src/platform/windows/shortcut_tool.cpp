// lumeira-shortcut.exe, run by the installer: the Start-menu shortcut with the application's
// identifier, which the installer's own language cannot set.
//   lumeira-shortcut.exe write LINK TARGET APP_ID [DESCRIPTION]
//   lumeira-shortcut.exe read LINK      prints the target, the arguments and the identifier,
//                                       one a line
// Ends with 0, or 1 with what failed on standard error, or 2 for a wrong command line; a read
// whose identifier cannot be read prints the rest, says why on standard error and ends with 3.
#include <objbase.h>
#include <shellapi.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "platform/windows/shortcut.hpp"
#include "platform/windows/text.hpp"

namespace {

using namespace lumeira::platform::windows;

constexpr const char* USAGE =
    "usage: lumeira-shortcut write LINK TARGET APP_ID [DESCRIPTION]\n"
    "       lumeira-shortcut read LINK\n";

std::vector<std::wstring> arguments() {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::wstring> out(wide, wide + count);
  LocalFree(wide);
  return out;
}

int run(const std::vector<std::wstring>& args) {
  if (args.size() >= 5 && args.size() <= 6 && args[1] == L"write") {
    Shortcut shortcut;
    shortcut.target = args[3];
    shortcut.app_id = args[4];
    if (args.size() == 6) shortcut.description = args[5];
    const std::string error = write_shortcut(args[2], shortcut);
    if (!error.empty()) {
      std::fprintf(stderr, "lumeira-shortcut: %s: %s\n", narrow(args[2]).c_str(), error.c_str());
      return 1;
    }
    return 0;
  }
  if (args.size() == 3 && args[1] == L"read") {
    const auto read = read_shortcut(args[2]);
    if (const auto* error = std::get_if<std::string>(&read)) {
      std::fprintf(stderr, "lumeira-shortcut: %s: %s\n", narrow(args[2]).c_str(), error->c_str());
      return 1;
    }
    const auto& [shortcut, app_id_error] = std::get<ReadShortcut>(read);
    std::printf("%s\n%s\n%s\n", narrow(shortcut.target.wstring()).c_str(),
                narrow(shortcut.arguments).c_str(), narrow(shortcut.app_id).c_str());
    if (!app_id_error.empty()) {
      std::fprintf(stderr, "lumeira-shortcut: %s: %s\n", narrow(args[2]).c_str(),
                   app_id_error.c_str());
      return 3;
    }
    return 0;
  }
  std::fputs(USAGE, stderr);
  return 2;
}

}  // namespace

int main() {
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const int code = run(arguments());
  if (SUCCEEDED(com)) CoUninitialize();
  return code;
}
