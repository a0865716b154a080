# Putting pictures into a design: a template's placeholders filled with photos, the
# replace-photo command's rule and an inserted animation turned into frames without a display
# (template_tests) and, when the designer's windows are built, through a scrolled view
# (template_gui_tests).
tesvan_add_designer_tests(template)
