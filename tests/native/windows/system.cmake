# The single instance, the crash handler, the data folder, the system facts, links and start
# at sign-in under Wine; system_child.exe is the other process their tests need.
target_sources(windows_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/instance_test.cpp
                                     ${CMAKE_CURRENT_LIST_DIR}/crash_handler_test.cpp
                                     ${CMAKE_CURRENT_LIST_DIR}/system_test.cpp)
add_executable(system_child ${CMAKE_CURRENT_LIST_DIR}/system_child.cpp)
target_link_libraries(system_child PRIVATE lumeira_windows shell32)
add_dependencies(windows_tests system_child)
target_include_directories(windows_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
