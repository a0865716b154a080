# Image jobs: the workers that run the document's long operations, their table, and the
# document's commands that start them.
if(NOT TARGET designer_jobs)
    add_library(designer_jobs STATIC
        ${CMAKE_CURRENT_LIST_DIR}/CPictureDocJobs.cpp
        ${CMAKE_CURRENT_LIST_DIR}/CPictureDocLayerJobs.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ImageJob.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ImageJobOps.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ImageJobTable.cpp)
    target_include_directories(designer_jobs PUBLIC ${CMAKE_CURRENT_LIST_DIR})
    target_link_libraries(designer_jobs PUBLIC designer_document designer_render tesvan_gdi)
endif()
