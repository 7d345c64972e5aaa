/*
 * Converts text between the program's UTF-8 and the UTF-16 the Windows API takes, and turns a
 * system error code into its message. Each conversion calls the system twice: first to learn the
 * output length, then to fill a string of that length.
 */
#include "platform/windows/text.hpp"

#include <windows.h>

#include <cstdio>

namespace lumeira::platform::windows {

std::wstring widen(std::string_view text) {
  if (text.empty()) return {};
  // With no output buffer the call only measures, returning the number of UTF-16 units needed; the
  // second call fills exactly that many.
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                       nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr,
                      nullptr);
  return out;
}

std::string error_text(unsigned long code, bool hresult) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring message = length ? std::wstring(buffer, length) : std::wstring();
  if (buffer) LocalFree(buffer);
  // FormatMessageW ends its messages with a line break; this strips it and any spaces before it.
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
    message.pop_back();
  }
  char number[16];
  if (hresult) {
    // Zero-padded to eight hex digits: code 5 as an HRESULT prints as 0x00000005.
    std::snprintf(number, sizeof number, "0x%08lx", code);
  } else {
    std::snprintf(number, sizeof number, "%lu", code);
  }
  // With no system message the result is the bare number, e.g. "error 1234"; otherwise the message
  // with the number in parentheses.
  return message.empty() ? std::string("error ") + number : narrow(message) + " (" + number + ")";
}

}  // namespace lumeira::platform::windows
