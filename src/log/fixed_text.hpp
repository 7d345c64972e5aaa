#pragma once
// Text built in a fixed buffer, for the crash paths, where nothing may be allocated: a signal
// handler, or an exception filter after the heap may have failed. What does not fit is cut.

#include <cstddef>

namespace lumeira::crash {

struct FixedText {
  char text[1024];
  std::size_t size = 0;

  void add(const char* s) {
    while (*s && size + 1 < sizeof text) text[size++] = *s++;
  }
  void add_unsigned(unsigned long long value, unsigned base) {
    char digits[64];
    int n = 0;
    do {
      digits[n++] = "0123456789abcdef"[value % base];
      value /= base;
    } while (value > 0);
    while (n > 0 && size + 1 < sizeof text) text[size++] = digits[--n];
  }
  const char* c_str() {
    text[size] = '\0';
    return text;
  }
};

}  // namespace lumeira::crash
