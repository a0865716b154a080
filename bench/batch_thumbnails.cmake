# The batch conversion's walk run headless (batch_thumbnails_vs_tools.sh times it beside
# vipsthumbnail and ImageMagick).
if(TARGET designer_wx)
    include(${CMAKE_SOURCE_DIR}/designer/view/view.cmake)
    add_executable(batch_thumbnails ${CMAKE_CURRENT_LIST_DIR}/batch_thumbnails.cpp)
    target_link_libraries(batch_thumbnails PRIVATE designer_view_core designer_shell_core designer_wx)
endif()
