# The document's image commands: their jobs and dialogs' rules headless (commands_tests) and,
# when the designer's windows are built, the commands in the framework and the dialogs under a
# display of their own (commands_gui_tests).
if(NOT TARGET designer_core)
    return()
endif()
include(${CMAKE_SOURCE_DIR}/designer/document/view.cmake)
file(GLOB commands_test_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/commands/*_tests.cpp)
foreach(src ${commands_test_files})
    get_filename_component(name ${src} NAME_WE)
    set(libs designer_view_core test_support)
    if(name STREQUAL "commands_gui_tests")
        if(NOT TARGET designer_wx)
            continue()
        endif()
        list(APPEND libs designer_wx)
    endif()
    add_executable(commands_${name} ${src})
    target_include_directories(commands_${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    target_compile_definitions(commands_${name} PRIVATE TESVAN_FIXTURES="${TESVAN_FIXTURES}"
                               TESVAN_BINARY_DIR="${CMAKE_BINARY_DIR}")
    target_link_libraries(commands_${name} PRIVATE ${libs} GTest::gtest GTest::gtest_main)
    gtest_discover_tests(commands_${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS commands)
endforeach()
