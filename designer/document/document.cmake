# The picture document without a window: its rules, files and layer commands, the image jobs
# that run its long operations on workers (they take its locks, push its undo steps and work
# on its layers, so they are part of it), and the seam (DocServices) through which it reaches
# the shell.
include(${CMAKE_CURRENT_LIST_DIR}/tvc.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../render/render.cmake)
if(NOT TARGET designer_document)
    add_library(designer_document STATIC
        ${CMAKE_CURRENT_LIST_DIR}/DocServices.cpp
        ${CMAKE_CURRENT_LIST_DIR}/CPictureDoc.cpp
        ${CMAKE_CURRENT_LIST_DIR}/DocRef.cpp
        ${CMAKE_CURRENT_LIST_DIR}/CPictureDocFiles.cpp
        ${CMAKE_CURRENT_LIST_DIR}/CPictureDocImage.cpp
        ${CMAKE_CURRENT_LIST_DIR}/CPictureDocLayers.cpp
        ${CMAKE_CURRENT_LIST_DIR}/CPictureDocTemplate.cpp
        ${CMAKE_CURRENT_LIST_DIR}/CPictureDocWatermark.cpp
        ${CMAKE_CURRENT_LIST_DIR}/FrameSave.cpp
        ${CMAKE_CURRENT_LIST_DIR}/PaletteAlpha.cpp
        ${CMAKE_CURRENT_LIST_DIR}/CPictureDocJobs.cpp
        ${CMAKE_CURRENT_LIST_DIR}/CPictureDocLayerJobs.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ImageJob.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ImageJobOps.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ImageJobTable.cpp)
    target_include_directories(designer_document PUBLIC ${CMAKE_CURRENT_LIST_DIR})
    target_link_libraries(designer_document PUBLIC tvc imaging designer_render tesvan_gdi)
endif()
