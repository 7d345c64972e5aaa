# The Windows build of the tree, included by the top-level CMakeLists.txt when cross-building
# with cmake/mingw-w64-x86_64.cmake. It builds what is portable today (the core units that
# ask nothing of the operating system beyond the C++ library) and their GoogleTest suites,
# which CTest runs under wine64.

# mingw keeps the stack protector's and the checked buffer functions' code in libssp, which
# the compiler driver links only when it sees the flag at link time too.
add_link_options(-fstack-protector-strong)

# nlohmann/json is header-only. Debian's headers are copied into the build so that nothing
# else of the build machine's /usr/include reaches the cross compiler.
find_path(LUMEIRA_NLOHMANN_JSON_INCLUDE nlohmann/json.hpp PATHS /usr/include
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT LUMEIRA_NLOHMANN_JSON_INCLUDE)
  message(FATAL_ERROR "nlohmann/json.hpp not found: install Debian's nlohmann-json3-dev")
endif()
file(COPY ${LUMEIRA_NLOHMANN_JSON_INCLUDE}/nlohmann DESTINATION ${CMAKE_BINARY_DIR}/third-party/include)
add_library(nlohmann_json INTERFACE)
target_include_directories(nlohmann_json SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/third-party/include)
add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)

find_package(Threads REQUIRED)

# Test programs run under wine64 in a prefix of the build's own, made once (about 10 s).
# Mono and Gecko are not wanted: without the override Wine offers to download them.
find_program(LUMEIRA_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
find_program(LUMEIRA_WINESERVER NAMES wineserver PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
set(LUMEIRA_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
if(LUMEIRA_WINE64 AND LUMEIRA_WINESERVER)
  set(LUMEIRA_WINE_ENV WINEPREFIX=${LUMEIRA_WINE_PREFIX} "WINEDLLOVERRIDES=mscoree,mshtml="
                       WINEDEBUG=fixme-all)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env ${LUMEIRA_WINE_ENV} ${LUMEIRA_WINE64})
  # wineboot reports the missing 32-bit half (no wine32 here) and carries on: the prefix
  # serves 64-bit programs. Done once wineserver has written the registry out.
  add_custom_command(
    OUTPUT ${LUMEIRA_WINE_PREFIX}/system.reg
    COMMAND ${CMAKE_COMMAND} -E env ${LUMEIRA_WINE_ENV} WINEDEBUG=-all ${LUMEIRA_WINE64} wineboot --init
    # Window code runs on an X server when there is one and on the null driver otherwise;
    # without this, every program started without a display waits on a desktop process
    # that cannot start.
    COMMAND ${CMAKE_COMMAND} -E env ${LUMEIRA_WINE_ENV} ${LUMEIRA_WINE64} reg add
            "HKCU\\Software\\Wine\\Drivers" /v Graphics /d x11,null /f
    # Wine's windows unmanaged by any window manager: no waits for one to answer.
    COMMAND ${CMAKE_COMMAND} -E env ${LUMEIRA_WINE_ENV} ${LUMEIRA_WINE64} reg add
            "HKCU\\Software\\Wine\\X11 Driver" /v Managed /d N /f
    COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${LUMEIRA_WINE_PREFIX} ${LUMEIRA_WINESERVER} -w
    COMMENT "Making the Wine prefix for the tests"
    VERBATIM)
  add_custom_target(wine_prefix ALL DEPENDS ${LUMEIRA_WINE_PREFIX}/system.reg)
else()
  message(WARNING "wine64 not found (Debian's wine64 package): the Windows tests are built, not run")
endif()

add_subdirectory(src)

# The WebView2 SDK's headers and loader, restored and copied into the build by
# tools/build-windows.sh. The host (src/platform/windows/host.cmake) is built against the
# same files; this small program checks the header and the loader on their own, and its test
# sees what the loader answers.
set(LUMEIRA_WEBVIEW2 ${CMAKE_BINARY_DIR}/webview2)
if(EXISTS ${LUMEIRA_WEBVIEW2}/include/WebView2.h AND EXISTS ${LUMEIRA_WEBVIEW2}/x64/WebView2Loader.dll.lib)
  # WebView2.h asks for "EventToken.h"; mingw-w64 has it as eventtoken.h, and this file
  # system tells the two apart.
  file(WRITE ${LUMEIRA_WEBVIEW2}/compat/EventToken.h "#include <eventtoken.h>\n")
  add_library(webview2_sdk INTERFACE)
  target_include_directories(webview2_sdk SYSTEM INTERFACE ${LUMEIRA_WEBVIEW2}/include
                                                           ${LUMEIRA_WEBVIEW2}/compat)
  # The header is written for MSVC: its "#pragma warning" lines mean nothing to GCC.
  target_compile_options(webview2_sdk INTERFACE -Wno-unknown-pragmas)
  target_link_libraries(webview2_sdk INTERFACE ${LUMEIRA_WEBVIEW2}/x64/WebView2Loader.dll.lib)
  add_executable(webview2_check tools/windows/webview2_check.cpp)
  target_link_libraries(webview2_check PRIVATE webview2_sdk)
else()
  message(WARNING "The WebView2 SDK is not in ${LUMEIRA_WEBVIEW2} (tools/build-windows.sh "
                  "restores it): the WebView2 check is not built")
endif()

include(CTest)
if(BUILD_TESTING)
  add_subdirectory(tests/native)
  if(TARGET webview2_check AND LUMEIRA_WINE64)
    # The loader beside the program loads and answers. Wine has no WebView2 runtime, so
    # there the answer is its absence, which the application will report as a failed start.
    add_test(NAME webview2_loader COMMAND webview2_check)
    set_tests_properties(webview2_loader PROPERTIES
      PASS_REGULAR_EXPRESSION "no WebView2 runtime: HRESULT 0x[0-9a-f]+|WebView2 runtime [0-9]"
      TIMEOUT 60)
  endif()
endif()
