// Proves the WebView2 SDK builds here: WebView2.h compiles under mingw-w64 and the program
// links against the SDK's loader (WebView2Loader.dll, shipped beside the executable).
// Run, it prints the WebView2 runtime's version, or the loader's error where there is none.
#include <windows.h>

#include <cstdio>

#include "WebView2.h"

int main() {
  LPWSTR version = nullptr;
  const HRESULT result = GetAvailableCoreWebView2BrowserVersionString(nullptr, &version);
  if (FAILED(result) || version == nullptr) {
    std::printf("no WebView2 runtime: HRESULT 0x%08lx\n", static_cast<unsigned long>(result));
    return 1;
  }
  std::printf("WebView2 runtime %ls\n", version);
  CoTaskMemFree(version);
  return 0;
}
