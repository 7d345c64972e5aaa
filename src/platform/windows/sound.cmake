# The adhan's sound: Media Foundation's media engine, audio only.
target_sources(lumeira_windows PRIVATE ${CMAKE_CURRENT_LIST_DIR}/sound.cpp)
target_link_libraries(lumeira_windows PUBLIC mfplat mfuuid ole32 oleaut32 uuid)
