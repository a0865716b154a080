# The JPEG reader on its own, timed beside djpeg by jpeg_vs_djpeg.sh. Linked with unused code and
# libraries dropped (lld does that for libraries only unused code needs), so the process carries
# what reading a JPEG file needs.
add_executable(jpeg_decode ${CMAKE_CURRENT_LIST_DIR}/jpeg_decode.cpp)
target_link_libraries(jpeg_decode PRIVATE imaging)
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" TESVAN_HAVE_LLD)
if(TESVAN_HAVE_LLD)
    target_link_options(jpeg_decode PRIVATE -fuse-ld=lld -Wl,--gc-sections -Wl,--as-needed)
endif()
