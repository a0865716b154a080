# The layers and mask made from stored settings: the text watermark, the face outline layer and
# the soft circle of the circle effects, headless on a recording document.
tesvan_add_designer_tests(watermark)
