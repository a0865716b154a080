# Windows the design tools and the shell share: the dialog bar and its tool-bar art, the
# scrolled strip above the picture, the resource pane's page bar and the file and folder
# dialogs. They use the framework and reach the main window only through ShellServices.
designer_folder_library(designer_widgets ${CMAKE_CURRENT_LIST_DIR}
    designer_app tesvan_ui PkgConfig::TESVAN_DESIGNER_GTK)
