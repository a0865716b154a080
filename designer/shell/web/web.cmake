# The web panes: the materials view and its mirror of the site, the advertisement strip, the
# list window of site downloads, the page view they build on and its events. They reach the
# main window through ShellServices.
designer_folder_library(designer_shell_web ${CMAKE_CURRENT_LIST_DIR}
    designer_app designer_document_wx tesvan_archive tesvan_safesave tesvan_site tesvan_webpage)
