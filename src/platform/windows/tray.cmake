# The tray icon and the flyout window's Win32 parts. The icon's pictures are rendered from
# icons/tray-*.svg and packed into .ico files at build time (tools/windows/make-tray-icons.sh),
# then linked in.
find_program(LUMEIRA_NODE node REQUIRED NO_CMAKE_FIND_ROOT_PATH)
set(TRAY_PICTURES ${CMAKE_CURRENT_BINARY_DIR}/tray-pictures)
set(TRAY_DARK_ICO ${TRAY_PICTURES}/tray-dark.ico)
set(TRAY_LIGHT_ICO ${TRAY_PICTURES}/tray-light.ico)
add_custom_command(
  OUTPUT ${TRAY_DARK_ICO} ${TRAY_LIGHT_ICO}
  COMMAND bash ${CMAKE_SOURCE_DIR}/tools/windows/make-tray-icons.sh ${CMAKE_SOURCE_DIR}/icons
          ${TRAY_PICTURES} ${LUMEIRA_NODE}
  DEPENDS ${CMAKE_SOURCE_DIR}/icons/tray-dark.svg ${CMAKE_SOURCE_DIR}/icons/tray-light.svg
          ${CMAKE_SOURCE_DIR}/tools/windows/make-tray-icons.sh
          ${CMAKE_SOURCE_DIR}/tools/windows/make-ico.mjs
  COMMENT "Making the tray icon's .ico files"
  VERBATIM)
configure_file(${CMAKE_CURRENT_LIST_DIR}/tray_pictures.S.in ${TRAY_PICTURES}/tray_pictures.S @ONLY)
set_source_files_properties(${TRAY_PICTURES}/tray_pictures.S PROPERTIES
                            OBJECT_DEPENDS "${TRAY_DARK_ICO};${TRAY_LIGHT_ICO}")
target_sources(lumeira_windows PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tray_icon.cpp
                                       ${CMAKE_CURRENT_LIST_DIR}/flyout_window.cpp
                                       ${TRAY_PICTURES}/tray_pictures.S
                                       ${TRAY_DARK_ICO} ${TRAY_LIGHT_ICO})
target_link_libraries(lumeira_windows PUBLIC user32 shell32 dwmapi advapi32)
