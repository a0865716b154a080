# The cut-out editor's answer while it opens and changes its view on a big picture
# (cutout_window.sh runs it on a display of its own).
if(TARGET designer_cutout)
    add_executable(cutout_window ${CMAKE_CURRENT_LIST_DIR}/cutout_window.cpp)
    target_link_libraries(cutout_window PRIVATE designer_cutout designer_shell)
endif()
