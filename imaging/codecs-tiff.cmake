# TIFF through libtiff (its own codecs do LZW, PackBits, CCITT, JPEG, Deflate and SGILog).
pkg_check_modules(TESVAN_TIFF REQUIRED IMPORTED_TARGET libtiff-4)
target_link_libraries(imaging PUBLIC PkgConfig::TESVAN_TIFF)
