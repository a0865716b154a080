# Making a photo frame: the cut into eight pieces and the save button's rules, headless.
tesvan_add_designer_tests(framesave)
