# Metafiles are played by our own code. Their text is laid out by Pango over Cairo, opened at the
# first text drawn: the decoder process reads every metafile and would otherwise map them at each start.
pkg_check_modules(TESVAN_EMFTEXT REQUIRED pangocairo)
target_include_directories(imaging PRIVATE ${TESVAN_EMFTEXT_INCLUDE_DIRS})
tesvan_lazy_library_soname(pangocairo-1.0 TESVAN_EMFTEXT ${CMAKE_CURRENT_SOURCE_DIR}/formats/PxEmfPlayerText.cpp
                           TESVAN_PANGOCAIRO_SONAME)
