# Whole-process benchmarks timed beside other programs: the JPEG reader (jpeg_vs_djpeg.sh) and
# pixel operations (pixel_ops_vs_vips.sh). Linked with unused code and libraries dropped (lld
# does that for libraries only unused code needs), so a process carries what its work needs.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" TESVAN_HAVE_LLD)
foreach(name jpeg_decode pixel_ops)
    add_executable(${name} ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp)
    target_link_libraries(${name} PRIVATE imaging)
    if(TESVAN_HAVE_LLD)
        target_link_options(${name} PRIVATE -fuse-ld=lld -Wl,--gc-sections -Wl,--as-needed)
    endif()
endforeach()
# djpeg is C: it loads libjpeg and libc alone. The C++ run-time goes into the JPEG reader's
# program (the static one is named first, so a library's own -lstdc++ finds nothing left to
# give), which spares its start-up the loading of libstdc++ and libgcc_s.
if(TESVAN_HAVE_LLD)
    target_link_options(jpeg_decode PRIVATE -static-libstdc++ -static-libgcc
                        -Wl,-Bstatic -lstdc++ -Wl,-Bdynamic)
endif()
# The JPEG reader as the designer reaches it: PxImage::Load with every reader and its codec
# library linked, the way the programs link the library.
add_executable(jpeg_load ${CMAKE_CURRENT_LIST_DIR}/jpeg_load.cpp)
target_link_libraries(jpeg_load PRIVATE imaging)
