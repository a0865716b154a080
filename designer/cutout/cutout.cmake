# The cut-out editor: its window, its canvas and its steps. It uses the document, the colour
# widgets and the shared dialogs.
designer_folder_library(designer_cutout ${CMAKE_CURRENT_LIST_DIR}
    designer_app designer_colour designer_dialogs designer_document_wx tesvan_safesave tesvan_ui)
