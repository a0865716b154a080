# The picture view. Its parts that hold no window (the rectangle tracker, the layer compositor
# and the image jobs) build headless for tests and benchmarks; the view joins them to the
# framework's document.
if(NOT TARGET designer_view_core)
    add_library(designer_view_core STATIC
        ${CMAKE_CURRENT_LIST_DIR}/CImageTracker.cpp
        ${CMAKE_CURRENT_LIST_DIR}/CImageTrackerDraw.cpp
        ${CMAKE_CURRENT_LIST_DIR}/CLayerCompositor.cpp
        ${CMAKE_CURRENT_LIST_DIR}/CompositorText.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ImageJob.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ImageJobOps.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ImageJobTable.cpp)
    target_include_directories(designer_view_core PUBLIC ${CMAKE_CURRENT_LIST_DIR})
    target_link_libraries(designer_view_core PUBLIC designer_core tesvan_gdi)
endif()

if(NOT TARGET designer_view AND TARGET designer_wx)
    add_library(designer_view STATIC
        ${CMAKE_CURRENT_LIST_DIR}/CTesvanView.cpp
        ${CMAKE_CURRENT_LIST_DIR}/CTesvanViewInput.cpp)
    target_link_libraries(designer_view PUBLIC designer_view_core designer_wx)
endif()
