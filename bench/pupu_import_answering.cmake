# The template editor's answer while 导入图片 reads a big photo (pupu_import_answering.sh makes
# the photos and runs it quiet and beside busy loops). It drives the real pupu as its program
# tests do, with their fixture.
if(TARGET pupu AND TARGET test_support)
    find_package(X11 QUIET)
    if(X11_FOUND)
        add_executable(pupu_import_answering ${CMAKE_CURRENT_LIST_DIR}/pupu_import_answering.cpp
                       ${CMAKE_SOURCE_DIR}/tests/shell/ShellTestSupport.cpp)
        target_include_directories(pupu_import_answering PRIVATE ${CMAKE_SOURCE_DIR}/tests/shell
                                   ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/tests/template_editor
                                   ${CMAKE_SOURCE_DIR}/template_editor)
        target_link_libraries(pupu_import_answering PRIVATE pupu_core tesvan_ipc X11::X11 test_support
                              GTest::gtest GTest::gtest_main)
        target_compile_definitions(pupu_import_answering PRIVATE TESVAN_BINARY_DIR=tesvan_test::binaryDir
                                   TESVAN_SHELL_SITE_SERVER=tesvan_test::browserSiteServer
                                   TESVAN_PQT_MAKER=tesvan_test::pqtMaker)
        add_dependencies(pupu_import_answering pupu TesvanIE)
    endif()
endif()
