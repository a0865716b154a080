# libpng 1.6 for the PNG format class.
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
target_link_libraries(imaging PUBLIC PkgConfig::PNG)
