# The desktop layer, the shell watch and the pause rules' facts, against stand-in shell
# windows. A program of their own: it puts every test on a Wine desktop of its process's own,
# so that tests running side by side never see each other's stand-in shells or foreground.
add_executable(windows_desktop_tests
  ${CMAKE_CURRENT_LIST_DIR}/desktop_harness.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop_layer_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell_watch_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop_facts_test.cpp)
target_link_libraries(windows_desktop_tests PRIVATE lumeira_windows GTest::gtest_main)
if(TARGET wine_prefix)
  add_dependencies(windows_desktop_tests wine_prefix)
endif()
gtest_discover_tests(windows_desktop_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                     PROPERTIES TIMEOUT 120)
