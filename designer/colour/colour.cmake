# The colour widgets and tables: the colour table, the colour slider and the pickers the text
# panel and the cut-out editor use. They know no document.
designer_folder_library(designer_colour ${CMAKE_CURRENT_LIST_DIR} tesvan_ui)
