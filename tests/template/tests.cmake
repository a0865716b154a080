# Putting pictures into a design without a display: a template's placeholders filled with
# photos, the replace-photo command's rule, and an inserted animation turned into frames.
if(NOT TARGET designer_core)
    return()
endif()
include(${CMAKE_SOURCE_DIR}/designer/document/view.cmake)
file(GLOB template_test_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/template/*_tests.cpp)
foreach(src ${template_test_files})
    get_filename_component(name ${src} NAME_WE)
    add_executable(template_${name} ${src})
    target_include_directories(template_${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    target_compile_definitions(template_${name} PRIVATE TESVAN_FIXTURES="${TESVAN_FIXTURES}"
                               TESVAN_BINARY_DIR="${CMAKE_BINARY_DIR}")
    target_link_libraries(template_${name} PRIVATE designer_view_core test_support GTest::gtest GTest::gtest_main)
    gtest_discover_tests(template_${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS template)
endforeach()
