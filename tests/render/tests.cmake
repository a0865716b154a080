# The layer compositor drawing a whole design headless: it knows no document or window, so its
# tests need neither.
include(${CMAKE_SOURCE_DIR}/designer/render/render.cmake)
set(TESVAN_TEST_LIBS_render designer_render test_support)
tesvan_add_tests(render)
