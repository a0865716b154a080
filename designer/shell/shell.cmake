# The application, its main frame, bars and panes, and the document's shell services; it puts
# every feature folder together and is the only folder that sees the main frame.
file(GLOB designer_shell_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
list(REMOVE_ITEM designer_shell_sources ${CMAKE_CURRENT_LIST_DIR}/TesvanMain.cpp)
add_library(designer_shell STATIC ${designer_shell_sources})
target_include_directories(designer_shell PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(designer_shell PUBLIC designer_app designer_view_wx designer_widgets
    designer_colour designer_dialogs designer_text designer_cutout designer_gif designer_effects
    designer_templates designer_batch designer_shell_wizard designer_shell_web
    tesvan_update tesvan_wximage tesvan_ipc tesvan_clipboard tesvan_archive tesvan_embed
    tesvan_gdi tesvan_ui tesvan_registry tesvan_net tesvan_datafolder tesvan_site tesvan_webpage designer_wx_framework
    X11::X11 PkgConfig::TESVAN_DESIGNER_GTK)
