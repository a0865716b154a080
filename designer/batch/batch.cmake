# Batch conversion of picture folders: its dialog and the walk over the files. It uses the
# document's files, the GIF maker's animation file and the shared widgets.
designer_folder_library(designer_batch ${CMAKE_CURRENT_LIST_DIR}
    designer_app designer_gif designer_widgets tesvan_failuretext tesvan_gdi tesvan_ui)
