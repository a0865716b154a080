# MNG and JNG through libmng (Debian ships no pkg-config file for it). Only its header is used at
# build time: the format class opens the library at its first MNG.
find_path(TESVAN_MNG_INCLUDE libmng.h REQUIRED)
target_include_directories(imaging PUBLIC ${TESVAN_MNG_INCLUDE})
tesvan_lazy_library_soname(mng TESVAN_MNG ${CMAKE_CURRENT_SOURCE_DIR}/formats/PxImageMNG.cpp TESVAN_MNG_SONAME)
