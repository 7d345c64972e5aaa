#pragma once
// system_child.exe run as a process of its own, beside the test program, with its standard
// input and output on pipes.
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/windows/text.hpp"
#include "system/links.hpp"

namespace lumeira::testing {

inline std::filesystem::path beside_this_program(const wchar_t* name) {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::filesystem::path(path).parent_path() / name;
}

class Child {
 public:
  explicit Child(const std::vector<std::string>& args) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE out_write = nullptr;
    HANDLE in_read = nullptr;
    CreatePipe(&out_read_, &out_write, &inherit, 0);
    CreatePipe(&in_read, &in_write_, &inherit, 0);
    SetHandleInformation(out_read_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(in_write_, HANDLE_FLAG_INHERIT, 0);
    std::vector<std::string> argv{platform::windows::narrow(beside_this_program(L"system_child.exe").wstring())};
    argv.insert(argv.end(), args.begin(), args.end());
    std::wstring line = platform::windows::widen(system::windows_command_line(argv));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in_read;
    startup.hStdOutput = out_write;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    started_ = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                              &startup, &info) != 0;
    CloseHandle(out_write);
    CloseHandle(in_read);
    if (started_) {
      CloseHandle(info.hThread);
      process_ = info.hProcess;
    }
  }
  ~Child() {
    close_input();
    if (process_ != nullptr) {
      if (WaitForSingleObject(process_, 10000) != WAIT_OBJECT_0) TerminateProcess(process_, 99);
      CloseHandle(process_);
    }
    CloseHandle(out_read_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return started_; }

  /// The next line it printed, without its line break; empty once its output has ended.
  std::string line() {
    std::string text;
    char c = 0;
    DWORD got = 0;
    while (ReadFile(out_read_, &c, 1, &got, nullptr) && got == 1 && c != '\n') {
      if (c != '\r') text += c;
    }
    return text;
  }

  /// Its exit code once it has ended, waiting at most `wait_ms`; STILL_ACTIVE otherwise.
  DWORD wait(DWORD wait_ms = 30000) {
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(process_, wait_ms) == WAIT_OBJECT_0) GetExitCodeProcess(process_, &code);
    return code;
  }

  void close_input() {
    if (in_write_ != nullptr) CloseHandle(in_write_);
    in_write_ = nullptr;
  }

 private:
  bool started_ = false;
  HANDLE process_ = nullptr;
  HANDLE out_read_ = nullptr;
  HANDLE in_write_ = nullptr;
};

}  // namespace lumeira::testing
