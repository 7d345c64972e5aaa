# The desktop layer behind the icons with its sky windows, the shell watch, and the pause
# rules' facts.
target_sources(lumeira_windows PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/desktop_layer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell_watch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop_facts.cpp)
target_link_libraries(lumeira_windows PUBLIC user32 gdi32 wtsapi32)
