# The template editor: its file, text and crop rules headless, and the program pupu started on
# a display of each test's own against a small site served on 127.0.0.1.
if(NOT TARGET pupu_core)
    return()
endif()
set(pupu_tests_dir ${CMAKE_CURRENT_SOURCE_DIR}/template_editor)

add_executable(template_editor_core_tests ${pupu_tests_dir}/core_tests.cpp)
target_link_libraries(template_editor_core_tests PRIVATE pupu_core tesvan_update test_support GTest::gtest GTest::gtest_main)
target_compile_definitions(template_editor_core_tests PRIVATE TESVAN_PQT_MAKER=tesvan_test::pqtMaker)
gtest_discover_tests(template_editor_core_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS template_editor)

if(NOT TARGET pupu)
    return()
endif()
find_package(X11 REQUIRED)
add_executable(template_editor_program_tests ${pupu_tests_dir}/program_tests.cpp ${pupu_tests_dir}/record_tests.cpp
    ${pupu_tests_dir}/link_close_tests.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/shell/ShellTestSupport.cpp)
target_include_directories(template_editor_program_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/shell
    ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/template_editor)
target_link_libraries(template_editor_program_tests PRIVATE pupu_core tesvan_ipc X11::X11 test_support
    GTest::gtest GTest::gtest_main)
target_compile_definitions(template_editor_program_tests PRIVATE
    TESVAN_SHELL_SITE_SERVER=tesvan_test::browserSiteServer
    TESVAN_BINARY_DIR=tesvan_test::binaryDir
    TESVAN_PQT_MAKER=tesvan_test::pqtMaker)
add_dependencies(template_editor_program_tests pupu TesvanIE)
gtest_discover_tests(template_editor_program_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS template_editor TIMEOUT 120
                     ${TESVAN_HEAVY})
# Second runs under a window manager (openbox) on the test's display: the browser embedded in
# the editor, its gallery and its upload dialog; the picture and text dialogs with their size,
# placement and roll-up, and the page they uncover.
function(pupu_program_wm name timeout filter)
    add_test(NAME PupuProgram.${name}-wm COMMAND template_editor_program_tests --gtest_filter=${filter})
    set_tests_properties(PupuProgram.${name}-wm PROPERTIES LABELS template_editor TIMEOUT ${timeout}
                         ENVIRONMENT TESVAN_TEST_WINDOW_MANAGER=openbox ${TESVAN_HEAVY})
endfunction()
pupu_program_wm(embedding 300
    PupuProgram.StartsWithTheGalleryInTheEmbeddedBrowser:PupuProgram.UploadsTheTemplatePicturesThroughTheBrowser)
pupu_program_wm(dialogs 120 PupuProgram.TheDialogsRollUpToTheirTitleBarOnADoubleClick)
pupu_program_wm(hint 120 PupuProgram.ThePictureDialogsHintLiesWhollyInsideIt)
pupu_program_wm(uncovered 300 PupuProgram.TheRolledUpDialogsUncoverThePageAtOnce)
