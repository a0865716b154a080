# TIFF through libtiff (its own codecs do LZW, PackBits, CCITT, JPEG, Deflate and SGILog).
# Only its headers are used at build time: the format class opens the library at its first TIFF,
# since libtiff brings the WebP, JBIG, LERC, Zstandard and LZMA libraries that every start of a
# program would otherwise map. Code that calls libtiff itself (test helpers writing TIFF-based
# files) links PkgConfig::TESVAN_TIFF.
pkg_check_modules(TESVAN_TIFF REQUIRED IMPORTED_TARGET GLOBAL libtiff-4)
target_include_directories(imaging PRIVATE ${TESVAN_TIFF_INCLUDE_DIRS})
tesvan_lazy_library_soname(tiff TESVAN_TIFF ${CMAKE_CURRENT_SOURCE_DIR}/formats/PxImageTIF.cpp TESVAN_TIFF_SONAME)
