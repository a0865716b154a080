# The text panel's watermark file, written by the panel's writer and read back by the document
# as the add-watermark command reads it, without a display.
if(NOT TARGET designer_wx)
    return()
endif()
add_executable(textpanel_watermark_file_tests ${CMAKE_CURRENT_SOURCE_DIR}/textpanel/watermark_file_tests.cpp)
target_include_directories(textpanel_watermark_file_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(textpanel_watermark_file_tests PRIVATE designer_wx test_support GTest::gtest GTest::gtest_main)
gtest_discover_tests(textpanel_watermark_file_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS textpanel)
