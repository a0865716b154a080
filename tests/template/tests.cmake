# Putting pictures into a design: a template's placeholders filled with photos, the
# replace-photo command's rule and an inserted animation turned into frames without a display
# (template_tests) and, when the designer's windows are built, through a scrolled view
# (template_gui_tests).
if(NOT TARGET designer_core)
    return()
endif()
include(${CMAKE_SOURCE_DIR}/designer/document/view.cmake)
file(GLOB template_test_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/template/*_tests.cpp)
foreach(src ${template_test_files})
    get_filename_component(name ${src} NAME_WE)
    set(libs designer_view_core test_support)
    if(name MATCHES "_gui_tests$")
        if(NOT TARGET designer_wx)
            continue()
        endif()
        list(APPEND libs designer_wx)
    endif()
    add_executable(template_${name} ${src})
    target_include_directories(template_${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    target_compile_definitions(template_${name} PRIVATE TESVAN_FIXTURES="${TESVAN_FIXTURES}"
                               TESVAN_BINARY_DIR="${CMAKE_BINARY_DIR}")
    target_link_libraries(template_${name} PRIVATE ${libs} GTest::gtest GTest::gtest_main)
    gtest_discover_tests(template_${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS template)
endforeach()
