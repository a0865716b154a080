# The data files the designer ships, made at build time by our own art tool into the
# read-only data folder beside the executables (bin/data), from where each start copies what
# is missing into the user's data folder.
pkg_check_modules(TESVAN_ART REQUIRED IMPORTED_TARGET pangocairo)

add_executable(tesvan_make_art ${CMAKE_CURRENT_LIST_DIR}/make_art.cpp)
target_link_libraries(tesvan_make_art PRIVATE imaging tvc PkgConfig::TESVAN_ART)

set(TESVAN_DATA_DIR ${CMAKE_BINARY_DIR}/bin/data)
set(designer_art ${TESVAN_DATA_DIR}/welcome.bmp ${TESVAN_DATA_DIR}/mblogo.png
    ${TESVAN_DATA_DIR}/default.tvk)
add_custom_command(OUTPUT ${designer_art}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TESVAN_DATA_DIR}
    # The font caches the drawing leaves to the process are no leak of the tool's.
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:tesvan_make_art> ${TESVAN_DATA_DIR}
    DEPENDS tesvan_make_art
    COMMENT "Drawing the designer's splash, logo and default photo frame")
add_custom_target(designer_data ALL DEPENDS ${designer_art})
add_dependencies(Tesvan designer_data)

# The cut-out editor's default preset: it keys a light product-photo ground out (a studio sweep
# down to #c8c8c8 lies within Lab distance 20 of its white) and keeps the product whole: cream
# and silver goods lie beyond 21 of white, and pastels nearer than that stay because a click
# takes only the ground it reaches, up to the product's edge.
configure_file(${CMAKE_CURRENT_LIST_DIR}/KTMB/默认配置.ini ${TESVAN_DATA_DIR}/KTMB/默认配置.ini COPYONLY)
