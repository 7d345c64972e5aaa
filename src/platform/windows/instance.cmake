# One instance per user: a named pipe that is both the lock and the channel.
target_sources(lumeira_windows PRIVATE ${CMAKE_CURRENT_LIST_DIR}/single_instance.cpp)
target_link_libraries(lumeira_windows PUBLIC advapi32)
