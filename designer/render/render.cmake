# The layer compositor: pictures, layers, text and the view's decorations drawn onto the
# canvas stand-in. It knows no document, so the document and the view both build on it.
if(NOT TARGET designer_render)
    add_library(designer_render STATIC
        ${CMAKE_CURRENT_LIST_DIR}/CLayerCompositor.cpp
        ${CMAKE_CURRENT_LIST_DIR}/CompositorText.cpp
        ${CMAKE_CURRENT_LIST_DIR}/CScaledLayers.cpp
        ${CMAKE_CURRENT_LIST_DIR}/CTextBlocks.cpp)
    target_include_directories(designer_render PUBLIC ${CMAKE_CURRENT_LIST_DIR})
    target_link_libraries(designer_render PUBLIC imaging tesvan_gdi)
endif()
