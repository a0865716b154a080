# Windows metafiles through libwmf's raster device; enhanced metafiles are played by our own code.
# Only libwmf's headers are used at build time: the reader opens the library when it first plays
# a metafile, since it brings a font engine and the X client libraries that no other picture
# needs and that every start of a program would otherwise map.
pkg_check_modules(TESVAN_WMF REQUIRED libwmf)
target_include_directories(imaging PRIVATE ${TESVAN_WMF_INCLUDE_DIRS})
tesvan_lazy_library_soname(wmf TESVAN_WMF ${CMAKE_CURRENT_SOURCE_DIR}/formats/PxImageWMF.cpp TESVAN_WMF_SONAME)
# The text of enhanced metafiles is laid out by Pango over Cairo, opened the same way at the first
# text drawn: the decoder process reads every metafile and would otherwise map them at each start.
pkg_check_modules(TESVAN_EMFTEXT REQUIRED pangocairo)
target_include_directories(imaging PRIVATE ${TESVAN_EMFTEXT_INCLUDE_DIRS})
tesvan_lazy_library_soname(pangocairo-1.0 TESVAN_EMFTEXT ${CMAKE_CURRENT_SOURCE_DIR}/formats/PxEmfPlayerText.cpp
                           TESVAN_PANGOCAIRO_SONAME)
