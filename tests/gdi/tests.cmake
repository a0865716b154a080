# The canvas stand-in's tests link its library only.
set(TESVAN_TEST_LIBS_gdi tesvan_gdi)
tesvan_add_tests(gdi)
