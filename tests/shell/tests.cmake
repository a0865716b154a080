# The designer's shell: its rules headless, its windows inside the test's own wx program, and
# the program Tesvan started on a display of each test's own.
if(NOT TARGET designer_shell)
    return()
endif()

set(shell_tests_dir ${CMAKE_CURRENT_SOURCE_DIR}/shell)
find_package(X11 REQUIRED)

add_library(shell_test_support STATIC ${shell_tests_dir}/ShellTestSupport.cpp)
target_include_directories(shell_test_support PUBLIC ${shell_tests_dir})
target_link_libraries(shell_test_support PUBLIC X11::X11 test_support)
target_compile_definitions(shell_test_support PUBLIC
    TESVAN_SHELL_SITE_SERVER=tesvan_test::shellSiteServer
    TESVAN_MANY_FRAMES_SCRIPT=tesvan_test::manyFramesScript
    TESVAN_BINARY_DIR=tesvan_test::binaryDir)

file(GLOB shell_test_files CONFIGURE_DEPENDS ${shell_tests_dir}/*_tests.cpp)
foreach(src ${shell_test_files})
    get_filename_component(name ${src} NAME_WE)
    set(target shell_${name})
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE designer_shell shell_test_support GTest::gtest)
    if(NOT name STREQUAL "windows_tests")
        target_link_libraries(${target} PRIVATE GTest::gtest_main)
    endif()
    add_dependencies(${target} Tesvan designer_data)
    set(heavy)
    if(name MATCHES "^(program|windows|materials)_tests$")
        set(heavy ${TESVAN_HEAVY})
    endif()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS shell TIMEOUT 240 ${heavy})
endforeach()

# The program driven as a person drives it: its menus, bars, keys and the clipboard, read over
# the accessibility bus in a session bus of the test's own.
add_executable(tesvan_test_clipboard_manager ${CMAKE_CURRENT_SOURCE_DIR}/support/clipboard_manager.c)
target_link_libraries(tesvan_test_clipboard_manager PRIVATE X11::X11)
set_target_properties(tesvan_test_clipboard_manager PROPERTIES LINKER_LANGUAGE C
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
# The image library's own operations on a file, for the menu tests to compare with.
add_executable(tesvan_test_imageop ${shell_tests_dir}/imageop/ImageOpMain.cpp)
target_link_libraries(tesvan_test_imageop PRIVATE imaging)
set_target_properties(tesvan_test_imageop PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
foreach(part frame states jobs1 jobs2 jobs3 jobs4 dialogs rest)
    add_test(NAME DesignerGui.menus_${part}
             COMMAND dbus-run-session -- /usr/bin/python3 ${shell_tests_dir}/gui/menus_test.py ${CMAKE_BINARY_DIR}/bin ${part})
    set_tests_properties(DesignerGui.menus_${part} PROPERTIES LABELS shell TIMEOUT 400)
endforeach()
add_test(NAME DesignerGui.keys
         COMMAND dbus-run-session -- /usr/bin/python3 ${shell_tests_dir}/gui/keys_test.py ${CMAKE_BINARY_DIR}/bin)
set_tests_properties(DesignerGui.keys PROPERTIES LABELS shell TIMEOUT 240)
add_test(NAME DesignerGui.webpanes
         COMMAND dbus-run-session -- /usr/bin/python3 ${shell_tests_dir}/gui/webpanes_test.py ${CMAKE_BINARY_DIR}/bin)
set_tests_properties(DesignerGui.webpanes PROPERTIES LABELS shell TIMEOUT 240)
add_test(NAME DesignerGui.wizard
         COMMAND dbus-run-session -- /usr/bin/python3 ${shell_tests_dir}/gui/webpanes_test.py ${CMAKE_BINARY_DIR}/bin wizard)
set_tests_properties(DesignerGui.wizard PROPERTIES LABELS shell TIMEOUT 480)
add_test(NAME DesignerGui.materials
         COMMAND dbus-run-session -- /usr/bin/python3 ${shell_tests_dir}/gui/webpanes_test.py ${CMAKE_BINARY_DIR}/bin materials)
set_tests_properties(DesignerGui.materials PROPERTIES LABELS shell TIMEOUT 240)
foreach(part ads firststart downloads archives embedding resources webkeys)
    add_test(NAME DesignerGui.${part}
             COMMAND dbus-run-session -- /usr/bin/python3 ${shell_tests_dir}/gui/webpanes_test.py ${CMAKE_BINARY_DIR}/bin ${part})
    set_tests_properties(DesignerGui.${part} PROPERTIES LABELS shell TIMEOUT 240)
endforeach()
# Tools that keep to the picture they were opened for while another is shown or their own closes.
foreach(part text resources mask mask-wm)
    add_test(NAME DesignerGui.own_picture_${part}
             COMMAND dbus-run-session -- /usr/bin/python3 ${shell_tests_dir}/gui/own_picture_test.py ${CMAKE_BINARY_DIR}/bin ${part})
    set_tests_properties(DesignerGui.own_picture_${part} PROPERTIES LABELS shell TIMEOUT 240)
endforeach()
add_test(NAME DesignerGui.print
         COMMAND dbus-run-session -- /usr/bin/python3 ${shell_tests_dir}/gui/print_test.py ${CMAKE_BINARY_DIR}/bin)
set_tests_properties(DesignerGui.print PROPERTIES LABELS shell TIMEOUT 240)
# The tool windows that stay open while their picture closes.
add_test(NAME DesignerGui.toolwindows
         COMMAND dbus-run-session -- /usr/bin/python3 ${shell_tests_dir}/gui/toolwindows_test.py ${CMAKE_BINARY_DIR}/bin)
set_tests_properties(DesignerGui.toolwindows PROPERTIES LABELS shell TIMEOUT 240)
foreach(part cut steps closed deleted light big)
    add_test(NAME DesignerGui.cutout_${part}
             COMMAND dbus-run-session -- /usr/bin/python3 ${shell_tests_dir}/gui/cutout_test.py ${CMAKE_BINARY_DIR}/bin ${part})
    set_tests_properties(DesignerGui.cutout_${part} PROPERTIES LABELS shell TIMEOUT 240)
endforeach()
# The shared dialogs reached through the program's menus, keys and panel buttons.
# The colourise result is checked by the effects' reference program.
foreach(part new jpeg shadow shadow_photo insert framed_cutout adjust colorize frame job)
    add_test(NAME DesignerGui.dialogs_${part}
             COMMAND dbus-run-session -- /usr/bin/python3 ${shell_tests_dir}/gui/dialogs_test.py ${CMAKE_BINARY_DIR}/bin
                     ${part} $<TARGET_FILE:effect_reference>)
    set_tests_properties(DesignerGui.dialogs_${part} PROPERTIES LABELS shell TIMEOUT 240)
endforeach()
foreach(part crop fit undo)
    add_test(NAME DesignerGui.window_${part}
             COMMAND dbus-run-session -- /usr/bin/python3 ${shell_tests_dir}/gui/window_items_test.py ${CMAKE_BINARY_DIR}/bin
                     ${part})
    set_tests_properties(DesignerGui.window_${part} PROPERTIES LABELS shell TIMEOUT 120)
endforeach()
# Files written through every row of the save list and read by peers, the save roads, a design
# that comes back pixel for pixel, names and paths as a person gives them, and pictures through
# the clipboard with their alpha.
foreach(part rows roads design relative typed clipboard)
    add_test(NAME DesignerGui.files_${part}
             COMMAND dbus-run-session -- /usr/bin/python3 ${shell_tests_dir}/gui/files_test.py ${CMAKE_BINARY_DIR}/bin ${part})
    set_tests_properties(DesignerGui.files_${part} PROPERTIES LABELS shell TIMEOUT 300)
endforeach()
# The desktop's file types and launchers and the shaded dialog buttons, with XDG folders of the test's own.
add_test(NAME DesignerGui.desktop
         COMMAND dbus-run-session -- /usr/bin/python3 ${shell_tests_dir}/gui/desktop_test.py ${CMAKE_BINARY_DIR}/bin)
set_tests_properties(DesignerGui.desktop PROPERTIES LABELS shell TIMEOUT 240)
add_test(NAME DesignerGui.batch
         COMMAND dbus-run-session -- /usr/bin/python3 ${shell_tests_dir}/gui/batch_test.py ${CMAKE_BINARY_DIR}/bin)
set_tests_properties(DesignerGui.batch PROPERTIES LABELS shell TIMEOUT 240)

# The template, photo and cartoon panels and the frame-making window, reached as a person does.
foreach(part fill cartoon frame paths)
    add_test(NAME DesignerGui.templates_${part}
             COMMAND dbus-run-session -- /usr/bin/python3 ${shell_tests_dir}/gui/templates_test.py ${CMAKE_BINARY_DIR}/bin ${part})
    set_tests_properties(DesignerGui.templates_${part} PROPERTIES LABELS shell TIMEOUT 180)
endforeach()

# No work thrown away: every change marks the picture, every close asks, each step undoes alone
# and a cancelled dialog changes nothing.
foreach(part ask undo cancel)
    add_test(NAME DesignerGui.keep_work_${part}
             COMMAND dbus-run-session -- /usr/bin/python3 ${shell_tests_dir}/gui/keep_work_test.py ${CMAKE_BINARY_DIR}/bin ${part})
    set_tests_properties(DesignerGui.keep_work_${part} PROPERTIES LABELS shell TIMEOUT 240)
endforeach()

# A file that brings an outside decoding library down costs that file only.
add_test(NAME DesignerGui.unreadable
         COMMAND dbus-run-session -- /usr/bin/python3 ${shell_tests_dir}/gui/unreadable_test.py ${CMAKE_BINARY_DIR}/bin)
set_tests_properties(DesignerGui.unreadable PROPERTIES LABELS shell TIMEOUT 240)
# The designer answers a screen reader while slow work runs (order of answers and the work's end).
foreach(part open)
    add_test(NAME DesignerGui.answering_${part}
             COMMAND dbus-run-session -- /usr/bin/python3 ${shell_tests_dir}/gui/answering_test.py ${CMAKE_BINARY_DIR}/bin ${part})
    set_tests_properties(DesignerGui.answering_${part} PROPERTIES LABELS shell TIMEOUT 600)
endforeach()

# A photo cut short opens as what could be read, said to be incomplete and never saved over.
add_test(NAME DesignerGui.incomplete
         COMMAND dbus-run-session -- /usr/bin/python3 ${shell_tests_dir}/gui/incomplete_test.py ${CMAKE_BINARY_DIR}/bin)
set_tests_properties(DesignerGui.incomplete PROPERTIES LABELS shell TIMEOUT 240)

# The open dialogs and the text panel fit a small laptop screen.
add_test(NAME DesignerGui.small_screen
         COMMAND dbus-run-session -- /usr/bin/python3 ${shell_tests_dir}/gui/small_screen_test.py ${CMAKE_BINARY_DIR}/bin)
set_tests_properties(DesignerGui.small_screen PROPERTIES LABELS shell TIMEOUT 240)

# Under a window manager the 调整 page's mask leaves the resource pane's caption free.
add_test(NAME DesignerGui.window_manager
         COMMAND dbus-run-session -- /usr/bin/python3 ${shell_tests_dir}/gui/window_manager_test.py ${CMAKE_BINARY_DIR}/bin)
set_tests_properties(DesignerGui.window_manager PROPERTIES LABELS shell TIMEOUT 240)
