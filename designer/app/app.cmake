# The application object's part without a window (the image-type table and the settings the
# documents read through their seam), the process-wide folders, the layered-file reader, and
# ShellServices: what the design tools ask of the main window, which the shell answers. It
# holds no wx and uses the document only. Its objects are always linked whole, so the table
# answers the documents from the start.
include(${CMAKE_CURRENT_LIST_DIR}/../document/document.cmake)
if(NOT TARGET designer_app)
    add_library(designer_app OBJECT
        ${CMAKE_CURRENT_LIST_DIR}/AppGlobals.cpp
        ${CMAKE_CURRENT_LIST_DIR}/CTesvanAppBase.cpp
        ${CMAKE_CURRENT_LIST_DIR}/LayeredFiles.cpp
        ${CMAKE_CURRENT_LIST_DIR}/NameOrder.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ShellServices.cpp)
    target_include_directories(designer_app PUBLIC ${CMAKE_CURRENT_LIST_DIR})
    target_link_libraries(designer_app PUBLIC designer_document)
endif()
