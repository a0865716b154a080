# The compositor benchmark measures the picture view's headless compositor.
if(TARGET designer_app)
    include(${CMAKE_SOURCE_DIR}/designer/view/view.cmake)
    target_link_libraries(compositor_bench PRIVATE designer_view_core)
endif()
