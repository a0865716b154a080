# Making a photo frame: the cut into eight pieces and the save button's rules, headless.
tesvan_add_designer_tests(framesave)
if(TARGET framesave_framesave_gui_tests)
    add_dependencies(framesave_framesave_gui_tests designer_data)
endif()
