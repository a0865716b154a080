# Making a photo frame: the cut into eight pieces and the save button's rules, headless; the
# dialog itself is driven in the running program (tests/shell/gui).
tesvan_add_designer_tests(framesave)
