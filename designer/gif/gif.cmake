# The GIF maker and player: the frame strip, its thumbnails and preview, and the animation
# file. It uses the view, the text panel (frame texts) and the shared dialogs and widgets.
designer_folder_library(designer_gif ${CMAKE_CURRENT_LIST_DIR}
    designer_app designer_dialogs designer_text designer_view_wx designer_widgets
    tesvan_gdi tesvan_safesave tesvan_ui tesvan_wximage PkgConfig::TESVAN_DESIGNER_GTK)
