# The designer's dialogs and colour widgets: their rules headless, their windows under a display.
tesvan_add_designer_tests(dialogs)
