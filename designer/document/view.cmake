# The picture view. Its parts that hold no window (the rectangle tracker and the layer
# compositor) build headless for tests and benchmarks.
if(NOT TARGET designer_view_core)
    add_library(designer_view_core STATIC
        ${CMAKE_CURRENT_LIST_DIR}/CImageTracker.cpp
        ${CMAKE_CURRENT_LIST_DIR}/CImageTrackerDraw.cpp
        ${CMAKE_CURRENT_LIST_DIR}/CLayerCompositor.cpp
        ${CMAKE_CURRENT_LIST_DIR}/CompositorText.cpp)
    target_include_directories(designer_view_core PUBLIC ${CMAKE_CURRENT_LIST_DIR})
    target_link_libraries(designer_view_core PUBLIC imaging tesvan_gdi)
endif()
