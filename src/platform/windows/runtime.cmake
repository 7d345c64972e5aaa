# The Windows Runtime's scheduled toasts (the prayer notifications) and geolocator (the
# location). combase.dll is loaded at run time, so nothing more is linked.
target_sources(lumeira_windows PRIVATE ${CMAKE_CURRENT_LIST_DIR}/runtime.cpp
                                       ${CMAKE_CURRENT_LIST_DIR}/toasts.cpp
                                       ${CMAKE_CURRENT_LIST_DIR}/geolocator.cpp)
