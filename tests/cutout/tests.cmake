# The cut-out editor: its window on a display of the test's own, checked with ImageMagick.
tesvan_add_designer_tests(cutout)
