# The document's image commands: their jobs and dialogs' rules headless (commands_tests) and,
# when the designer's windows are built, the commands in the framework and the dialogs under a
# display of their own (commands_gui_tests).
tesvan_add_designer_tests(commands)
