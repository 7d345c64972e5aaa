# The tray icon in Wine's system tray (an X server is needed: tools/test-windows.sh gives one),
# its menu and pictures, and the flyout window's Win32 parts.
target_sources(windows_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tray_test.cpp
                                     ${CMAKE_CURRENT_LIST_DIR}/flyout_window_test.cpp)
target_link_libraries(windows_tests PRIVATE comctl32 gdi32)
