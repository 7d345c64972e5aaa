# The installer: its shortcut helper (windows_tests), and the stand-in that the whole
# installer's test (scripts/installer_test.py) installs as lumeira.exe: it keeps the real
# one-instance rule and the window that hears the session's end.
target_sources(windows_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/shortcut_test.cpp)
target_link_libraries(windows_tests PRIVATE lumeira_shortcut_lib)

add_executable(installer_stand_in WIN32 ${CMAKE_CURRENT_LIST_DIR}/installer_stand_in.cpp)
target_link_libraries(installer_stand_in PRIVATE lumeira_windows shell32)

# The whole installer's test takes about 45 s (a Wine prefix of its own, seven silent runs),
# too long for every run of the Windows tests: tools/windows/test-installer.sh runs it.
