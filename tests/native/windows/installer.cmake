# The installer: its shortcut helper (windows_tests), and the whole installer under Wine in a
# prefix of its own, built from packaging/windows/lumeira.nsi with a stand-in installed as
# lumeira.exe (installer_stand_in.exe, which keeps the real one-instance rule and the window
# that hears the session's end).
target_sources(windows_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/shortcut_test.cpp)
target_link_libraries(windows_tests PRIVATE lumeira_shortcut_lib)

add_executable(installer_stand_in WIN32 ${CMAKE_CURRENT_LIST_DIR}/installer_stand_in.cpp)
target_link_libraries(installer_stand_in PRIVATE lumeira_windows shell32)

find_program(LUMEIRA_MAKENSIS makensis NO_CMAKE_FIND_ROOT_PATH)
find_program(LUMEIRA_PYTHON3 python3 NO_CMAKE_FIND_ROOT_PATH)
if(LUMEIRA_WINE64 AND LUMEIRA_MAKENSIS AND LUMEIRA_PYTHON3)
  add_test(NAME installer
           COMMAND ${LUMEIRA_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/scripts/installer_test.py
                   --source ${CMAKE_SOURCE_DIR} --build ${CMAKE_BINARY_DIR}
                   --stand-in $<TARGET_FILE:installer_stand_in>
                   --wine64 ${LUMEIRA_WINE64} --wineserver ${LUMEIRA_WINESERVER}
                   --folder ${CMAKE_CURRENT_BINARY_DIR}/installer)
  set_tests_properties(installer PROPERTIES TIMEOUT 180)
elseif(NOT LUMEIRA_MAKENSIS)
  message(WARNING "makensis not found (Debian's nsis package): the installer's test is not run")
endif()
