# The adhan's sound on Media Foundation's media engine, under Wine: short MP3 and Ogg sounds
# (made by tools/windows/make-test-sounds.py) and WAV files written by the tests. Wine plays
# them into ALSA's null device, so no sound hardware is needed.
add_executable(windows_sound_tests ${CMAKE_CURRENT_LIST_DIR}/sound_test.cpp)
target_link_libraries(windows_sound_tests PRIVATE lumeira_windows lumeira_core GTest::gtest_main)
target_include_directories(windows_sound_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
target_compile_definitions(windows_sound_tests
                           PRIVATE LUMEIRA_TEST_SOUNDS="${CMAKE_CURRENT_LIST_DIR}/sounds")
if(TARGET wine_prefix)
  add_dependencies(windows_sound_tests wine_prefix)
endif()
gtest_discover_tests(windows_sound_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                     PROPERTIES TIMEOUT 120 ENVIRONMENT
                     "ALSA_CONFIG_PATH=/usr/share/alsa/alsa.conf:${CMAKE_CURRENT_LIST_DIR}/null-audio.conf")
