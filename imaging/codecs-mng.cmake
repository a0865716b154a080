# MNG and JNG through libmng (Debian ships no pkg-config file for it).
find_path(TESVAN_MNG_INCLUDE libmng.h REQUIRED)
find_library(TESVAN_MNG_LIBRARY mng REQUIRED)
target_include_directories(imaging PUBLIC ${TESVAN_MNG_INCLUDE})
target_link_libraries(imaging PUBLIC ${TESVAN_MNG_LIBRARY})
