# The start wizard, its dimmed backdrop and the mask windows over the main frame. They read
# the application's settings through its windowless part.
designer_folder_library(designer_shell_wizard ${CMAKE_CURRENT_LIST_DIR}
    designer_app tesvan_registry tesvan_site tesvan_ui PkgConfig::TESVAN_DESIGNER_GTK)
