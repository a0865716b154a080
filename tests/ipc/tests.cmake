# The cross-program channel, tested headless.
if(TARGET tesvan_ipc)
    set(TESVAN_TEST_LIBS_ipc tesvan_ipc)
    tesvan_add_tests(ipc)
endif()
