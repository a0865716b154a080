# Clipboard tests need wx and a display (Xvfb); they share the one X clipboard, so they never
# run at the same time as each other.
if(NOT TESVAN_GUI)
    return()
endif()
file(GLOB clipboard_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_tests.cpp)
foreach(src ${clipboard_tests})
    get_filename_component(name ${src} NAME_WE)
    set(target clipboard_${name})
    add_executable(${target} ${src})
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    target_compile_definitions(${target} PRIVATE ${TESVAN_TEST_PATHS})
    target_link_libraries(${target} PRIVATE tesvan_clipboard imaging test_support GTest::gtest)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
                         PROPERTIES LABELS clipboard RESOURCE_LOCK x11_clipboard)
endforeach()
