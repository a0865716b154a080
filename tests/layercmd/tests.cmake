# The document's layer commands: their rules headless (layercmd_tests) and, when the
# designer's windows are built, tests that need the framework (layercmd_gui_tests).
tesvan_add_designer_tests(layercmd)
