# Tests of the picture document, its layered-file serializer and the shell pieces it uses.
if(TARGET designer_core)
    set(TESVAN_TEST_LIBS_document designer_core)
    tesvan_add_tests(document)
endif()
