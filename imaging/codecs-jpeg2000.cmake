# JP2 and JPC through OpenJPEG; PGX, PNM and RAS are our own code and need nothing.
pkg_check_modules(TESVAN_OPENJP2 REQUIRED IMPORTED_TARGET libopenjp2)
target_link_libraries(imaging PUBLIC PkgConfig::TESVAN_OPENJP2)
