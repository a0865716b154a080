# The text panel's watermark file, written by the panel's writer and read back by the document
# as the add-watermark command reads it, without a display.
if(NOT TARGET designer_shell)
    return()
endif()
add_executable(textpanel_watermark_file_tests ${CMAKE_CURRENT_SOURCE_DIR}/textpanel/watermark_file_tests.cpp)
target_include_directories(textpanel_watermark_file_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(textpanel_watermark_file_tests PRIVATE designer_shell test_support GTest::gtest GTest::gtest_main)
gtest_discover_tests(textpanel_watermark_file_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS textpanel)

# The text tool, its panel and the text watermark in the running program, driven through the
# screen reader's view of its windows (with the shell's session helpers).
set(textpanel_gui_dir ${CMAKE_CURRENT_SOURCE_DIR}/textpanel/gui)
if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/shell/gui/designer_session.py)
    foreach(case typing watermark pasting undoing emoji)
        add_test(NAME textpanel_program_${case}
                 COMMAND dbus-run-session -- /usr/bin/python3 ${textpanel_gui_dir}/textpanel_test.py
                         ${CMAKE_BINARY_DIR}/bin ${case})
        set_tests_properties(textpanel_program_${case} PROPERTIES LABELS textpanel TIMEOUT 120)
    endforeach()
endif()
# The panel hides or follows what the picture holds once 合并图层, the tool bar's 删除, 整体合并 or
# closing the picture took its text layer.
if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/shell/gui/designer_session.py)
    foreach(case merge delete merge_all close)
        add_test(NAME textpanel_layer_gone_${case}
                 COMMAND dbus-run-session -- /usr/bin/python3 ${textpanel_gui_dir}/text_layer_gone_test.py
                         ${CMAKE_BINARY_DIR}/bin ${case})
        set_tests_properties(textpanel_layer_gone_${case} PROPERTIES LABELS textpanel TIMEOUT 120)
    endforeach()
endif()
