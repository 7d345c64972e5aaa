# The installer's helper, lumeira-shortcut.exe: the Start-menu shortcut with the application's
# identifier (IShellLinkW and its property store). Built beside lumeira.exe.
add_library(lumeira_shortcut_lib STATIC ${CMAKE_CURRENT_LIST_DIR}/shortcut.cpp)
target_include_directories(lumeira_shortcut_lib PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_compile_definitions(lumeira_shortcut_lib PUBLIC UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
                                                       _WIN32_WINNT=0x0A00)
target_link_libraries(lumeira_shortcut_lib PUBLIC ole32 uuid shell32 shlwapi propsys)
# The text helpers are compiled in again rather than linking the whole Windows layer.
add_executable(lumeira_shortcut ${CMAKE_CURRENT_LIST_DIR}/shortcut_tool.cpp
                                ${CMAKE_CURRENT_LIST_DIR}/text.cpp)
target_link_libraries(lumeira_shortcut PRIVATE lumeira_shortcut_lib)
set_target_properties(lumeira_shortcut PROPERTIES OUTPUT_NAME lumeira-shortcut
                                                  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
