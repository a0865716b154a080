# The shared file and picture dialogs: new picture, the open dialog's layered previews, JPEG
# options, resize and rotate, the log-in statistics. They use the document, the compositor, the
# application's windowless part and the shared widgets.
designer_folder_library(designer_dialogs ${CMAKE_CURRENT_LIST_DIR}
    designer_app designer_document_wx designer_widgets tesvan_registry tesvan_wximage tesvan_picopen)
