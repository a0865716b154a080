# Windows metafiles through libwmf's raster device; enhanced metafiles are played by our own code.
pkg_check_modules(TESVAN_WMF REQUIRED IMPORTED_TARGET libwmf)
target_link_libraries(imaging PUBLIC PkgConfig::TESVAN_WMF)
