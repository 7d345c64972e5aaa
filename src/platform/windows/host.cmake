# The WebView2 host, the Win32 shell and the Windows session. Needs the WebView2 SDK's header, which tools/build-windows.sh restores
# into the build; without it neither the host nor lumeira.exe is built.
set(LUMEIRA_WEBVIEW2_INCLUDE ${CMAKE_BINARY_DIR}/webview2/include)
if(EXISTS ${LUMEIRA_WEBVIEW2_INCLUDE}/WebView2.h AND EXISTS ${LUMEIRA_WEBVIEW2_INCLUDE}/WebView2EnvironmentOptions.h)
  set(LUMEIRA_WINDOWS_HOST ON)
  # The browser version this SDK was made for, as its own options header states it: the
  # environment asks the runtime for at least that.
  file(STRINGS ${LUMEIRA_WEBVIEW2_INCLUDE}/WebView2EnvironmentOptions.h target_version_line
       REGEX "#define CORE_WEBVIEW_TARGET_PRODUCT_VERSION L\"[0-9.]+\"")
  string(REGEX REPLACE ".*L\"([0-9.]+)\".*" "\\1" LUMEIRA_WEBVIEW2_TARGET_VERSION "${target_version_line}")
  if(NOT LUMEIRA_WEBVIEW2_TARGET_VERSION MATCHES "^[0-9]+\\.[0-9.]+$")
    message(FATAL_ERROR "No browser version found in the WebView2 SDK's WebView2EnvironmentOptions.h")
  endif()
  target_sources(lumeira_windows PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/environment_options.cpp
    ${CMAKE_CURRENT_LIST_DIR}/page_window.cpp
    ${CMAKE_CURRENT_LIST_DIR}/webview_host.cpp
    ${CMAKE_CURRENT_LIST_DIR}/windows_shell.cpp
    ${CMAKE_CURRENT_LIST_DIR}/session_end.cpp
    ${CMAKE_CURRENT_LIST_DIR}/session.cpp)
  # WebView2.h asks for EventToken.h, which cmake/windows.cmake provides under compat/. The
  # loader is loaded at run time from beside the program, so its import library is not linked.
  target_include_directories(lumeira_windows SYSTEM PUBLIC ${LUMEIRA_WEBVIEW2_INCLUDE}
                                                          ${CMAKE_BINARY_DIR}/webview2/compat)
  target_compile_options(lumeira_windows PUBLIC -Wno-unknown-pragmas)
  target_compile_definitions(lumeira_windows PRIVATE
                             LUMEIRA_WEBVIEW2_TARGET_VERSION="${LUMEIRA_WEBVIEW2_TARGET_VERSION}")
  target_link_libraries(lumeira_windows PUBLIC lumeira_web ole32 shlwapi shcore comctl32 user32 shell32)
else()
  message(WARNING "The WebView2 SDK is not in ${CMAKE_BINARY_DIR}/webview2 (tools/build-windows.sh "
                  "restores it): the WebView2 host and lumeira.exe are not built")
endif()
