# The picture view's parts that hold no window: the rectangle tracker and the mouse tools'
# arithmetic, over the document, its jobs and the compositor (tests and benchmarks build them
# headless; the view itself, CTesvanView, is part of designer_view_wx).
include(${CMAKE_CURRENT_LIST_DIR}/../document/document.cmake)
if(NOT TARGET designer_view_core)
    add_library(designer_view_core STATIC
        ${CMAKE_CURRENT_LIST_DIR}/CImageTracker.cpp
        ${CMAKE_CURRENT_LIST_DIR}/CImageTrackerDraw.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ViewToolGeometry.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ViewPathGeometry.cpp)
    target_include_directories(designer_view_core PUBLIC ${CMAKE_CURRENT_LIST_DIR})
    target_link_libraries(designer_view_core PUBLIC designer_document designer_render tesvan_gdi)
endif()
