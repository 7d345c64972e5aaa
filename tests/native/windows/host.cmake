# The WebView2 host's suites: its COM objects, the page windows' geometry, the Win32 shell and
# the application's page windows on it (windows_tests), the portable pages, scheme and bridge suites and the stored assets under
# Windows, and lumeira.exe's start-up failure where there is no WebView2 runtime (Wine).
# The host is built where the WebView2 SDK is (src/platform/windows/host.cmake).
if(NOT TARGET lumeira)
  return()
endif()
target_sources(windows_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/host_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host_app_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../pages_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../assets_test.cpp)
target_compile_definitions(windows_tests PRIVATE LUMEIRA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                                 LUMEIRA_BUILD_DIR="${CMAKE_BINARY_DIR}")
target_link_libraries(windows_tests PRIVATE lumeira_app lumeira_web)

if(LUMEIRA_WINE64)
  # Wine has no WebView2 runtime: the real program must say it could not start, with the
  # runtime's error, and end with code 1. Its data folders are the test's own.
  add_test(NAME lumeira_start_without_webview2
           COMMAND ${CMAKE_COMMAND}
                   -DPROGRAM=$<TARGET_FILE:lumeira>
                   -DWINE64=${LUMEIRA_WINE64}
                   -DWINE_PREFIX=${LUMEIRA_WINE_PREFIX}
                   -DFOLDER=${CMAKE_CURRENT_BINARY_DIR}/start_without_webview2
                   -P ${CMAKE_CURRENT_LIST_DIR}/scripts/start_without_webview2.cmake)
  set_tests_properties(lumeira_start_without_webview2 PROPERTIES TIMEOUT 90)
endif()
