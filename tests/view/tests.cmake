# The picture view: its headless parts, tested without a display.
include(${CMAKE_SOURCE_DIR}/designer/document/view.cmake)
set(TESVAN_TEST_LIBS_view designer_view_core)
tesvan_add_tests(view)
