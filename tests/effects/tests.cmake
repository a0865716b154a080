# The photo effects through the real program: the designer started on a display of its own
# with the accessibility bus, its panel buttons found as a screen reader finds them, its
# sliders dragged and its screen read; the saved results compared with the library's own.
if(NOT TARGET Tesvan)
    return()
endif()
set(effects_tests_dir ${CMAKE_CURRENT_SOURCE_DIR}/effects)
add_executable(effect_reference ${effects_tests_dir}/effect_reference.cpp)
target_link_libraries(effect_reference PRIVATE imaging)
add_test(NAME effects_gui
         COMMAND xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" dbus-run-session --
                 /usr/bin/python3 ${effects_tests_dir}/effects_gui.py ${CMAKE_BINARY_DIR}/bin
                 $<TARGET_FILE:effect_reference>)
set_tests_properties(effects_gui PROPERTIES LABELS shell TIMEOUT 180)

# The effect dialogs and their own picture: saving while one is open, another picture made the
# active one before 取消, the picture closed under each modeless dialog, and the adjustment
# page's 应用 and 取消 ending a 图像调整 copy.
foreach(part save switch close ends double)
    add_test(NAME effects_documents_${part}
             COMMAND dbus-run-session -- /usr/bin/python3 ${effects_tests_dir}/effect_documents_gui.py
                     ${CMAKE_BINARY_DIR}/bin ${part})
    set_tests_properties(effects_documents_${part} PROPERTIES LABELS shell TIMEOUT 240)
endforeach()

# Seeded random sequences of the effects, 撤消/恢复 and tab switches on two pictures, done
# slowly and then quickly: the quick run leaves the slow run's pictures, marks and undo state.
foreach(part small large)
    add_test(NAME effect_sequences_${part}
             COMMAND dbus-run-session -- /usr/bin/python3 ${effects_tests_dir}/effect_sequences_gui.py
                     ${CMAKE_BINARY_DIR}/bin ${part})
    set_tests_properties(effect_sequences_${part} PROPERTIES LABELS shell TIMEOUT 900)
endforeach()
