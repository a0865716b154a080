# The GIF maker's animation file, headless: written from pictures and read back by gifsicle and
# ImageMagick.
if(NOT TARGET designer_app)
    return()
endif()
add_executable(gifmaker_animation_tests ${CMAKE_CURRENT_SOURCE_DIR}/gifmaker/animation_tests.cpp
               ${CMAKE_SOURCE_DIR}/designer/gif/GifAnimation.cpp)
target_include_directories(gifmaker_animation_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
                           ${CMAKE_SOURCE_DIR}/designer/gif)
target_link_libraries(gifmaker_animation_tests PRIVATE imaging test_support tesvan_safesave
                      GTest::gtest GTest::gtest_main)
gtest_discover_tests(gifmaker_animation_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS gifmaker)


# The maker and the GIF player in the running program, driven through its windows.
# One script of the maker's, run with one argument, as a test of the name.
function(gifmaker_gui name script argument timeout)
    add_test(NAME GifMakerGui.${name}
             COMMAND dbus-run-session -- /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/gifmaker/${script}
                     ${CMAKE_BINARY_DIR}/bin ${argument})
    set_tests_properties(GifMakerGui.${name} PROPERTIES LABELS gifmaker TIMEOUT ${timeout})
endfunction()
if(TARGET Tesvan)
    foreach(part strip pictures opened edits)
        gifmaker_gui(maker_${part} gifmaker_gui.py ${part} 120)
    endforeach()
    add_test(NAME GifMakerGui.player
             COMMAND dbus-run-session -- /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/gifmaker/gifplayer_gui.py
                     ${CMAKE_BINARY_DIR}/bin)
    set_tests_properties(GifMakerGui.player PROPERTIES LABELS gifmaker TIMEOUT 120)
    foreach(part steps close)
        gifmaker_gui(insert_${part} frames_insert_gui.py ${part} 180)
    endforeach()
    foreach(road no yes)
        gifmaker_gui(frames_close_${road} gifframes_close_gui.py ${road} 180)
    endforeach()
endif()
