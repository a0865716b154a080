# The layered-file serializer: it holds no wx, so the fuzz build compiles it as well.
find_package(ZLIB REQUIRED)
if(NOT TARGET tvc)
    add_library(tvc STATIC
        ${CMAKE_CURRENT_LIST_DIR}/TvcArchive.cpp
        ${CMAKE_CURRENT_LIST_DIR}/TvcObject.cpp)
    target_include_directories(tvc PUBLIC ${CMAKE_CURRENT_LIST_DIR})
    target_link_libraries(tvc PUBLIC imaging tesvan_safesave tesvan_failuretext ZLIB::ZLIB)
endif()
