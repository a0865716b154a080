# The picture import window's answer to clicks while its worker makes the thumbnails of a large
# folder (import_window.sh makes the pictures and runs it on a display of its own).
if(TARGET designer_shell)
    include(${CMAKE_SOURCE_DIR}/designer/view/view.cmake)
    find_package(X11 QUIET)
    if(X11_FOUND AND X11_XTest_FOUND)
        add_executable(import_window ${CMAKE_CURRENT_LIST_DIR}/import_window.cpp)
        target_link_libraries(import_window PRIVATE designer_view_core designer_app designer_shell X11::X11
                              X11::Xtst)
    endif()
endif()
