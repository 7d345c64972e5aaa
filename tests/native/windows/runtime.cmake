# The Windows Runtime's toasts and geolocator under Wine, and the portable identifiers and time
# conversion they rest on.
target_sources(windows_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/runtime_test.cpp
                                     ${CMAKE_CURRENT_LIST_DIR}/../windows_runtime_test.cpp)
