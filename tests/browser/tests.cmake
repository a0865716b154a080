# The browser: its logic headless, its frame inside a window of the test, and the program
# embedded in a test caller, each against a small site that the test serves on 127.0.0.1.
if(NOT TARGET tesvan_browser)
    return()
endif()

set(browser_tests_dir ${CMAKE_CURRENT_SOURCE_DIR}/browser)

add_executable(browser_test_caller ${browser_tests_dir}/BrowserTestCaller.cpp)
target_link_libraries(browser_test_caller PRIVATE tesvan_ipc tesvan_embed)

add_library(browser_test_support STATIC ${browser_tests_dir}/BrowserTestSupport.cpp)
target_include_directories(browser_test_support PUBLIC ${browser_tests_dir})
target_link_libraries(browser_test_support PUBLIC tesvan_browser test_support GTest::gtest)
target_compile_definitions(browser_test_support PUBLIC
    TESVAN_SITE_DIR=tesvan_test::browserSiteDir
    TESVAN_SITE_SERVER=tesvan_test::browserSiteServer
    TESVAN_BROWSER_PROGRAM=tesvan_test::browserProgram
    TESVAN_TEST_CALLER=tesvan_test::testCaller)

file(GLOB browser_test_files CONFIGURE_DEPENDS ${browser_tests_dir}/*_tests.cpp)
foreach(src ${browser_test_files})
    get_filename_component(name ${src} NAME_WE)
    set(target browser_${name})
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE browser_test_support GTest::gtest)
    add_dependencies(${target} TesvanIE browser_test_caller)
    set(heavy)
    if(name MATCHES "^(frame|embed)_tests$")
        set(heavy ${TESVAN_HEAVY})
    endif()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS browser TIMEOUT 120 ${heavy})
endforeach()
