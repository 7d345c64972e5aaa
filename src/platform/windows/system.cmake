# The crash handler, the system facts, links and start at sign-in.
target_sources(lumeira_windows PRIVATE ${CMAKE_CURRENT_LIST_DIR}/crash_handler.cpp
                                       ${CMAKE_CURRENT_LIST_DIR}/facts.cpp
                                       ${CMAKE_CURRENT_LIST_DIR}/links.cpp
                                       ${CMAKE_CURRENT_LIST_DIR}/sign_in.cpp)
target_link_libraries(lumeira_windows PUBLIC advapi32)
