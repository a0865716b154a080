# Templates and photos: template making, photo filling and import, the insert choice, the
# cartoon faces and saving a photo frame. They use the view, the document, the shared dialogs
# and widgets.
designer_folder_library(designer_templates ${CMAKE_CURRENT_LIST_DIR}
    designer_app designer_dialogs designer_view_wx designer_widgets
    tesvan_gdi tesvan_registry tesvan_ui tesvan_wximage)
