#pragma once
// Text between the program's UTF-8 and the Windows API's UTF-16, and the system's error
// texts.

#include <string>
#include <string_view>

namespace lumeira::platform::windows {

/// UTF-8 to UTF-16; invalid sequences become U+FFFD.
std::wstring widen(std::string_view text);
/// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string narrow(std::wstring_view text);
/// The system's message for an error code (GetLastError's or an HRESULT), without its
/// trailing line break, followed by the code: "Access is denied. (5)", "... (0x80070005)".
std::string error_text(unsigned long code, bool hresult = false);

}  // namespace lumeira::platform::windows
