# Camera RAW through LibRaw (the re-entrant build).
pkg_check_modules(TESVAN_LIBRAW REQUIRED IMPORTED_TARGET libraw_r)
target_link_libraries(imaging PUBLIC PkgConfig::TESVAN_LIBRAW)
