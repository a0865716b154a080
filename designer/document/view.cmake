# The picture view's parts that hold no window: the rectangle tracker, the layer compositor,
# the image jobs and the mouse tools' arithmetic (tests and benchmarks build them headless; the view itself is part of
# designer_wx).
if(NOT TARGET designer_view_core)
    add_library(designer_view_core STATIC
        ${CMAKE_CURRENT_LIST_DIR}/CImageTracker.cpp
        ${CMAKE_CURRENT_LIST_DIR}/CImageTrackerDraw.cpp
        ${CMAKE_CURRENT_LIST_DIR}/CLayerCompositor.cpp
        ${CMAKE_CURRENT_LIST_DIR}/CompositorText.cpp
        ${CMAKE_CURRENT_LIST_DIR}/CPictureDocJobs.cpp
        ${CMAKE_CURRENT_LIST_DIR}/CPictureDocTemplate.cpp
        ${CMAKE_CURRENT_LIST_DIR}/CPictureDocLayerJobs.cpp
        ${CMAKE_CURRENT_LIST_DIR}/CPictureDocWatermark.cpp
        ${CMAKE_CURRENT_LIST_DIR}/FrameSave.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ImageJob.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ImageJobOps.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ImageJobTable.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ViewToolGeometry.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ViewPathGeometry.cpp)
    target_include_directories(designer_view_core PUBLIC ${CMAKE_CURRENT_LIST_DIR})
    target_link_libraries(designer_view_core PUBLIC designer_core tesvan_gdi)
endif()
