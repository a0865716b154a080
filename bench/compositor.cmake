# The compositor benchmark measures the picture view's headless compositor.
if(TARGET designer_core)
    include(${CMAKE_SOURCE_DIR}/designer/document/view.cmake)
    target_link_libraries(compositor_bench PRIVATE designer_view_core)
endif()
