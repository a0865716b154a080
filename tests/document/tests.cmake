# Tests of the picture document, its layered-file serializer and the shell pieces it uses.
# The framework tests need a display; the others run headless in the same programs.
if(TARGET designer_shell)
    set(TESVAN_TEST_LIBS_document designer_shell test_support)
    tesvan_add_tests(document)
endif()
