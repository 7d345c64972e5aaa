target_sources(lumeira_windows PRIVATE ${CMAKE_CURRENT_LIST_DIR}/text.cpp)
