# The picture view: its headless parts (tracker, compositor, jobs) and, when the designer's
# windows are built, the view itself under a display (the *_gui_tests).
tesvan_add_designer_tests(view)
