# JP2 and JPC through OpenJPEG; PGX, PNM and RAS are our own code and need nothing. Only its
# headers are used at build time: the codec opens the library at its first JP2 or JPC.
pkg_check_modules(TESVAN_OPENJP2 REQUIRED libopenjp2)
target_include_directories(imaging PRIVATE ${TESVAN_OPENJP2_INCLUDE_DIRS})
tesvan_lazy_library_soname(openjp2 TESVAN_OPENJP2 ${CMAKE_CURRENT_SOURCE_DIR}/formats/PxJasOpenJpeg.cpp
    TESVAN_OPENJP2_SONAME)
