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
if(TARGET Tesvan)
    foreach(part strip pictures opened edits)
        add_test(NAME GifMakerGui.maker_${part}
                 COMMAND dbus-run-session -- /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/gifmaker/gifmaker_gui.py
                         ${CMAKE_BINARY_DIR}/bin ${part})
        set_tests_properties(GifMakerGui.maker_${part} PROPERTIES LABELS gifmaker TIMEOUT 120)
    endforeach()
    add_test(NAME GifMakerGui.player
             COMMAND dbus-run-session -- /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/gifmaker/gifplayer_gui.py
                     ${CMAKE_BINARY_DIR}/bin)
    set_tests_properties(GifMakerGui.player PROPERTIES LABELS gifmaker TIMEOUT 120)
    foreach(part steps close)
        add_test(NAME GifMakerGui.insert_${part}
                 COMMAND dbus-run-session -- /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/gifmaker/frames_insert_gui.py
                         ${CMAKE_BINARY_DIR}/bin ${part})
        set_tests_properties(GifMakerGui.insert_${part} PROPERTIES LABELS gifmaker TIMEOUT 180)
    endforeach()
    foreach(road no yes)
        add_test(NAME GifMakerGui.frames_close_${road}
                 COMMAND dbus-run-session -- /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/gifmaker/gifframes_close_gui.py
                         ${CMAKE_BINARY_DIR}/bin ${road})
        set_tests_properties(GifMakerGui.frames_close_${road} PROPERTIES LABELS gifmaker TIMEOUT 180)
    endforeach()
endif()
