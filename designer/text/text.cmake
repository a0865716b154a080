# The text panel: typing and styling a text layer, and the text watermark file. It uses the
# view and the document, and the colour widgets.
designer_folder_library(designer_text ${CMAKE_CURRENT_LIST_DIR}
    designer_app designer_colour designer_view_wx tesvan_gdi tesvan_safesave PkgConfig::TESVAN_DESIGNER_GTK)
