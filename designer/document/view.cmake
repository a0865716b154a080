# The picture view's parts that hold no window: the rectangle tracker (tests and benchmarks
# build them headless).
if(NOT TARGET designer_view_core)
    add_library(designer_view_core STATIC
        ${CMAKE_CURRENT_LIST_DIR}/CImageTracker.cpp)
    target_include_directories(designer_view_core PUBLIC ${CMAKE_CURRENT_LIST_DIR})
    target_link_libraries(designer_view_core PUBLIC platform_types)
endif()
