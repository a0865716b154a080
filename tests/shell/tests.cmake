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

# Two programs of the folder's sources: the tests that start the program Tesvan (heavy, run one
# process per case) and the others; the window tests (heavy too) keep theirs, with its own main.
file(GLOB shell_test_files CONFIGURE_DEPENDS ${shell_tests_dir}/*_tests.cpp)
set(shell_heavy_files ${shell_test_files})
list(FILTER shell_heavy_files INCLUDE REGEX "/(program|windows|materials)_tests\\.cpp$")
set(shell_light_files ${shell_test_files})
list(FILTER shell_light_files EXCLUDE REGEX "/(program|windows|materials)_tests\\.cpp$")
tesvan_test_groups("${shell_heavy_files}" shared apart)
tesvan_test_programs(shell shell_program_tests "${shared}" "${apart}" shell_heavy_targets)
tesvan_test_groups("${shell_light_files}" shared apart)
tesvan_test_programs(shell shell_tests "${shared}" "${apart}" shell_light_targets)
foreach(target ${shell_heavy_targets} ${shell_light_targets})
    target_link_libraries(${target} PRIVATE designer_shell shell_test_support GTest::gtest)
    if(NOT target STREQUAL "shell_windows_tests")
        target_link_libraries(${target} PRIVATE GTest::gtest_main)
    endif()
    add_dependencies(${target} Tesvan designer_data)
    set(heavy)
    if(target IN_LIST shell_heavy_targets)
        set(heavy ${TESVAN_HEAVY})
    endif()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS shell TIMEOUT 240 ${heavy})
endforeach()

# The program driven as a person drives it: its menus, bars, keys and the clipboard, read over
# the accessibility bus in a session bus of the test's own.
# DesignerGui.<name>: a script of gui/ run with the build's programs and the words after it.
function(designer_gui name timeout script)
    add_test(NAME DesignerGui.${name}
             COMMAND dbus-run-session -- /usr/bin/python3 ${shell_tests_dir}/gui/${script} ${CMAKE_BINARY_DIR}/bin ${ARGN})
    set_tests_properties(DesignerGui.${name} PROPERTIES LABELS shell TIMEOUT ${timeout})
endfunction()
# DesignerGui.<name>-wm: the same once more with a window manager (openbox) on the test's display,
# for what stacking, placement, focus and decorations can break.
function(designer_gui_wm name timeout script)
    designer_gui(${name}-wm ${timeout} ${script} ${ARGN})
    set_tests_properties(DesignerGui.${name}-wm PROPERTIES ENVIRONMENT TESVAN_TEST_WINDOW_MANAGER=openbox)
endfunction()
add_executable(tesvan_test_clipboard_manager ${CMAKE_CURRENT_SOURCE_DIR}/support/clipboard_manager.c)
target_link_libraries(tesvan_test_clipboard_manager PRIVATE X11::X11)
set_target_properties(tesvan_test_clipboard_manager PROPERTIES LINKER_LANGUAGE C
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
# The image library's own operations on a file, for the menu tests to compare with.
add_executable(tesvan_test_imageop ${shell_tests_dir}/imageop/ImageOpMain.cpp)
target_link_libraries(tesvan_test_imageop PRIVATE imaging)
set_target_properties(tesvan_test_imageop PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
foreach(part frame states jobs1 jobs2 jobs3 jobs4 dialogs rest)
    designer_gui(menus_${part} 400 menus_test.py ${part})
endforeach()
designer_gui(keys 240 keys_test.py)
designer_gui(webpanes 240 webpanes_test.py)
designer_gui(wizard 480 webpanes_test.py wizard)
designer_gui(materials 240 webpanes_test.py materials)
foreach(part ads firststart downloads archives lateanswer embedding resources webkeys stoppedload
             offlinecopies)
    designer_gui(${part} 240 webpanes_test.py ${part})
endforeach()
# Tools that keep to the picture they were opened for while another is shown or their own closes.
foreach(part text resources mask)
    designer_gui(own_picture_${part} 240 own_picture_test.py ${part})
endforeach()
# What other programs hand over while a dialog is up waits for it.
foreach(part textcolour gifsave)
    designer_gui(arrival_${part} 240 arrival_under_dialog_test.py ${part})
endforeach()
designer_gui(print 240 print_test.py)
# The tool windows that stay open while their picture closes.
designer_gui(toolwindows 240 toolwindows_test.py)
foreach(part cut steps closed deleted light pastel ring logo gif quit)
    designer_gui(cutout_${part} 240 cutout_test.py ${part})
endforeach()
# 清除域值 on a 4000x3000 photo, the designer asked again and again while it works.
designer_gui(cutout_big 600 cutout_test.py big)
designer_gui(cutout_big_chooser 600 cutout_test.py big_chooser)
# The shared dialogs reached through the program's menus, keys and panel buttons.
# The colourise result is checked by the effects' reference program.
foreach(part new jpeg shadow shadow_photo insert framed_cutout adjust colorize frame job)
    designer_gui(dialogs_${part} 240 dialogs_test.py ${part} $<TARGET_FILE:effect_reference>)
endforeach()
foreach(part crop fit undo)
    designer_gui(window_${part} 120 window_items_test.py ${part})
endforeach()
# Files written through every row of the save list and read by peers, the save roads, a design
# that comes back pixel for pixel, names and paths as a person gives them, and pictures through
# the clipboard with their alpha, and Windows metafiles at their frame's size.
foreach(part rows roads design relative typed clipboard metafile)
    designer_gui(files_${part} 300 files_test.py ${part})
endforeach()
# The desktop's file types and launchers and the shaded dialog buttons, with XDG folders of the test's own.
designer_gui(desktop 240 desktop_test.py)
designer_gui(keys_during_save 600 keys_during_save_test.py keys)
designer_gui(clicks_during_save 600 keys_during_save_test.py click)
designer_gui_wm(close_during_save 600 keys_during_save_test.py close)
designer_gui(batch 360 batch_test.py)

# The template, photo and cartoon panels and the frame-making window, reached as a person does.
foreach(part fill fill_incomplete cartoon cartoon_design frame paths)
    designer_gui(templates_${part} 180 templates_test.py ${part})
endforeach()

# No work thrown away: every change marks the picture (and the mark goes with an undo back to the
# saved state), every close asks, each step undoes alone, a cancelled dialog changes nothing, quick
# sequences keep every step, an animation's frame writes over no design unasked, and one picture
# closes alone, and the 图像 dialogs change, mark and undo a GIF frame.
foreach(part ask undo cancel mark frames close_one frame_dialogs)
    designer_gui(keep_work_${part} 240 keep_work_test.py ${part})
endforeach()
# Soft focus kept at full size several times, each read back through the clipboard.
designer_gui(keep_work_quick 400 keep_work_test.py quick)
# A GIF frame turned, resized or mirrored is what the picture alone would be: copied, undone
# and saved over its GIF at its new size, its disc round.
foreach(part turned reshaped)
    designer_gui(frame_shape_${part} 400 frame_shape_test.py ${part})
endforeach()
# The adjustment page on pixels kept in a layer: an animation's frame and a photo in a design.
foreach(part frame frame_dialogs photo photo_dialogs)
    designer_gui(layer_effects_${part} 900 layer_effects_test.py ${part})
endforeach()
# Frames and pages written back into their own file: 撤消 of a written change marks the frame
# again, 保存GIF keeps a photo's mark, a frame still being read is never left out of the GIF
# unsaid, one page of a 3-page TIFF saved over its file keeps the other pages, and a cut-out
# palette logo saved by 文件 › 保存 as PNG keeps its alpha, also when cut as a layer made of its
# background; one picture of a 3-picture ICO or MNG is written over its file only once asked;
# 取消 at 关闭所有 or 退出 keeps every tab, those not asked about and those answered 否 included.
foreach(part undo strip reading tiff cutout_png cutout_layer_png ico mng cancel_keeps)
    designer_gui(written_frames_${part} 300 written_frames_test.py ${part})
endforeach()
# A 60-frame animation: saved as one GIF, then asked about once when closing.
designer_gui(keep_work_many_frames 480 keep_work_test.py many_frames)
# 柔焦 kept on a 6000x4000 photo and Ctrl+Z at once: the designer answers while the effect is
# drawn, and the undo takes back the whole effect.
designer_gui(kept_effect_undo 900 kept_effect_test.py undo)

# A file that brings an outside decoding library down costs that file only.
designer_gui(unreadable 240 unreadable_test.py)
# The designer answers a screen reader while slow work runs (order of answers and the work's end):
# opening, the GIF maker's strip beside photos, saving a 4000x3000 photo and 保存GIF of eight frames;
# a print of the photo to a PDF file holds only the page.
foreach(part open strip save gifsave print)
    designer_gui(answering_${part} 600 answering_test.py ${part})
endforeach()

# A photo cut short opens as what could be read, said to be incomplete and never saved over.
designer_gui(incomplete 240 incomplete_test.py)
designer_gui(incomplete_png 240 incomplete_test.py png)
# Files of several formats cut short: each failure is said in Chinese, with its cause.
designer_gui(failure_messages 300 failure_messages_test.py)

# The open dialogs and the text panel fit a small laptop screen.
designer_gui(small_screen 900 small_screen_test.py)

# Under a window manager the 调整 page's mask leaves the resource pane's caption free, the start
# wizard stays above its dimmed backdrop (ten openings after a picture or the file chooser was
# used) and the backdrop shows the window dimmed, and menus dropped over the 素材 page leave it whole.
designer_gui(window_manager 240 window_manager_test.py)
designer_gui(window_manager_wizard 600 window_manager_test.py wizard)
designer_gui(window_manager_menus 240 window_manager_test.py menus)

# Second runs under a window manager: the masks over the menus, the dialogs and tool windows with
# their placement and answers, and the browser embedded in the designer.
designer_gui_wm(own_picture_mask 240 own_picture_test.py mask)
designer_gui_wm(dialogs_adjust 400 dialogs_test.py adjust $<TARGET_FILE:effect_reference>)
designer_gui_wm(dialogs_frame 240 dialogs_test.py frame $<TARGET_FILE:effect_reference>)
designer_gui_wm(keep_work_ask 400 keep_work_test.py ask)
designer_gui_wm(small_screen 900 small_screen_test.py)
designer_gui_wm(embedding 300 webpanes_test.py embedding)
designer_gui_wm(webkeys 240 webpanes_test.py webkeys)
# 复制 of a 6000x4000 photo: the designer answers a screen reader while the clipboard's bytes are
# made, the clipboard's PNG and BMP are the photo, and 粘贴 takes it whole.
designer_gui(large_copy 600 large_copy_test.py)
# Ctrl+F4 and Ctrl+W pressed in the embedded browser's page are the browser's, not the picture's.
designer_gui(browser_keys 240 browser_keys_test.py)
designer_gui_wm(browser_keys 240 browser_keys_test.py)

# Small things met in passing: the text panel's place under a window manager on a small screen,
# undo and redo pressed in it, the mask after full screen; the status read-out after 关闭所有,
# the cartoon panel's merges, choosers' titles, recent files, the photo page's hints, the
# animation question; a start naming missing files.
foreach(part panel words start)
    designer_gui(small_things_${part} 400 small_things_test.py ${part})
endforeach()

# 整体合并 keeps the look 编辑 › 复制 gave: a 1600x1200 photo with an emoji text of size 72 and a
# red circle inserted over its end while the text was selected (or, one of two pictures, placed
# by hand with a click); then with a framed product and a logo, saved as the layered file and
# opened again.
foreach(part text by_hand design)
    designer_gui(whole_merge_${part} 400 whole_merge_test.py ${part})
endforeach()
