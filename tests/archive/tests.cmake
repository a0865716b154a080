# The site-archive road: where archives go, their download from a site served on 127.0.0.1,
# their unpacking with its guards, and the scans of what they held.
if(NOT TARGET tesvan_archive)
    return()
endif()
set(archive_tests_dir ${CMAKE_CURRENT_SOURCE_DIR}/archive)
add_executable(archive_site_archive_tests ${archive_tests_dir}/site_archive_tests.cpp)
target_include_directories(archive_site_archive_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(archive_site_archive_tests PRIVATE tesvan_archive test_support GTest::gtest GTest::gtest_main)
target_compile_definitions(archive_site_archive_tests PRIVATE
    TESVAN_MAKE_ARCHIVES=tesvan_test::makeArchives
    TESVAN_SITE_SERVER=tesvan_test::browserSiteServer)
gtest_discover_tests(archive_site_archive_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS archive TIMEOUT 60)
