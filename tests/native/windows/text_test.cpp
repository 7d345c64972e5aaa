// UTF-8 and UTF-16 both ways, and the system's error texts.
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/windows/text.hpp"

using namespace lumeira::platform::windows;

TEST(WindowsText, RoundTripsArabicAndAstralText) {
  const std::string samples[] = {"", "Cairo", "القاهرة ١٢:٠٥", "\xF0\x9F\x95\x8C mosque", "a\0b"};
  for (const std::string& sample : samples) {
    EXPECT_EQ(narrow(widen(sample)), sample);
  }
  EXPECT_EQ(widen("\xD8\xA7"), std::wstring(L"\x0627"));
  EXPECT_EQ(widen("\xF0\x9F\x95\x8C").size(), 2u);  // one surrogate pair
}

TEST(WindowsText, BrokenInputBecomesReplacementCharacters) {
  // The literal is split so that b is not read as a further hex digit of the escape; 0xFF never
  // occurs in UTF-8 and becomes U+FFFD.
  EXPECT_EQ(widen("a\xFF" "b"), std::wstring(L"a\xFFFD" L"b"));
  // A high surrogate with no low surrogate after it becomes U+FFFD, written in UTF-8 as EF BF BD.
  EXPECT_EQ(narrow(std::wstring(L"x\xD800y")), "x\xEF\xBF\xBDy");
}

TEST(WindowsText, ErrorTextsCarryTheirCode) {
  const std::string denied = error_text(ERROR_ACCESS_DENIED);
  EXPECT_NE(denied.find("(5)"), std::string::npos) << denied;
  EXPECT_GT(denied.size(), 4u) << denied;
  // With true the code is shown in hexadecimal.
  const std::string hresult = error_text(0x80070002UL, true);
  EXPECT_NE(hresult.find("(0x80070002)"), std::string::npos) << hresult;
  // Without a system message, the text is "error" and the code in decimal: 0x2345678 is 36984440.
  EXPECT_EQ(error_text(0x2345678UL), "error 36984440");  // a code with no message
}
