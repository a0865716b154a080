# The template editor's rules that hold no window: the template file, its text rules, the crop
# geometry and the tracker. Free of wx, so the fuzz build compiles it as well.
if(NOT TARGET pupu_core)
    add_library(pupu_core STATIC
        ${CMAKE_CURRENT_LIST_DIR}/TemplateArchive.cpp
        ${CMAKE_CURRENT_LIST_DIR}/EditRecords.cpp
        ${CMAKE_CURRENT_LIST_DIR}/TemplateFile.cpp
        ${CMAKE_CURRENT_LIST_DIR}/TemplateText.cpp
        ${CMAKE_CURRENT_LIST_DIR}/CropGeometry.cpp
        ${CMAKE_CURRENT_LIST_DIR}/CImageTracker.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ReplacementName.cpp
        ${CMAKE_CURRENT_LIST_DIR}/PageGuard.cpp)
    target_include_directories(pupu_core PUBLIC ${CMAKE_CURRENT_LIST_DIR})
    target_link_libraries(pupu_core PUBLIC platform_types tesvan_safesave tesvan_charset)
endif()
