# Batched compiling (TESVAN_UNITY): each library's C++ sources compile a few at a time, a batch
# being one translation unit that includes them, so that the framework's and the toolkit's
# headers, about half the time of one of our window sources, are read once per batch. A build
# from an empty compiler cache (scripts/sanitize's) takes much less processor time so; a
# developer's build, which recompiles the files changed, stays file by file.
#
# CMake's own unity build includes the sources by their absolute paths, which would tie every
# batch in the compiler cache to one checkout. A batch here includes them by paths relative to
# itself: it reads the same in every checkout, and the cache serves it to a fresh clone as it
# serves the other objects. A source that has flags of its own, is marked
# SKIP_UNITY_BUILD_INCLUSION or is named in TESVAN_UNITY_ALONE compiles alone.

# Sources whose file-local names (in an unnamed namespace) are also a neighbour's: a Fail, a
# Lower, a limit, the template editor's layout helpers. (The windows' UTF-8 text helper is one,
# ui/controls/Utf8Text.h, for this.)
set(TESVAN_UNITY_ALONE
    platform/clipboard/WxClipboardImage.cpp
    platform/gdi/GdiFaceNames.cpp
    platform/ipc/CopyDataChannel.cpp
    designer/document/CPictureDocTemplate.cpp
    template_editor/CPicModifyDlg.cpp
    template_editor/CCopyCodeDlg.cpp
    # Test sources whose helpers (Path, kConvert, DecodeBytes, WriteCase) are a neighbour's
    # too, or whose `using namespace codectest` makes a neighbour's ReadBytes ambiguous.
    tests/imaging/bmp_tests.cpp
    tests/imaging/gif_tests.cpp
    tests/imaging/ico_tests.cpp
    tests/imaging/jpeg_tests.cpp
    tests/imaging/png_tests.cpp
    tests/imaging/tiff_tests.cpp)
list(TRANSFORM TESVAN_UNITY_ALONE PREPEND ${CMAKE_SOURCE_DIR}/)

# Replaces the C++ sources of `target` by batches of at most `size` sources.
function(tesvan_unity_target target size)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(binary_dir ${target} BINARY_DIR)
    set(batch_dir ${binary_dir}/batches/${target})
    set(kept)
    set(batches)
    set(batch)
    set(count 0)
    foreach(src ${sources})
        cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE path)
        set(alone FALSE)
        # A source generated into the build tree holds paths of the checkout (tests/TestPaths.cpp).
        cmake_path(IS_PREFIX CMAKE_BINARY_DIR ${path} generated)
        if(NOT path MATCHES "\\.cpp$" OR generated OR path IN_LIST TESVAN_UNITY_ALONE)
            set(alone TRUE)
        endif()
        foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FLAGS INCLUDE_DIRECTORIES
                         SKIP_UNITY_BUILD_INCLUSION GENERATED)
            get_source_file_property(value ${path} DIRECTORY ${source_dir} ${property})
            if(value)
                set(alone TRUE)
            endif()
        endforeach()
        if(alone)
            list(APPEND kept ${src})
            continue()
        endif()
        list(APPEND batch ${path})
        list(LENGTH batch length)
        if(length EQUAL size)
            tesvan_unity_write(${batch_dir} ${count} "${batch}" file)
            list(APPEND batches ${file})
            math(EXPR count "${count} + 1")
            set(batch)
        endif()
    endforeach()
    list(LENGTH batch length)
    if(length GREATER 1)
        tesvan_unity_write(${batch_dir} ${count} "${batch}" file)
        list(APPEND batches ${file})
    else()
        list(APPEND kept ${batch})
    endif()
    set_property(TARGET ${target} PROPERTY SOURCES ${kept} ${batches})
    # GCC takes a source that a batch includes for a header, and warns of every test fixture in
    # an unnamed namespace that a test class derives from, which is right in a source.
    get_target_property(program ${target} TESVAN_UNITY_PROGRAM)
    if(program AND batches AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        set_source_files_properties(${batches} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS
                                    -Wno-subobject-linkage)
    endif()
endfunction()

# Writes batch `index` of `sources` in `dir` (only when its text changes, so that a new
# configure run recompiles nothing) and returns its path in `out`.
function(tesvan_unity_write dir index sources out)
    set(file ${dir}/batch_${index}.cpp)
    set(text "// Generated: compiles these sources as one translation unit.\n")
    foreach(src ${sources})
        cmake_path(RELATIVE_PATH src BASE_DIRECTORY ${dir} OUTPUT_VARIABLE relative)
        string(APPEND text "#include \"${relative}\"\n")
    endforeach()
    file(CONFIGURE OUTPUT ${file} CONTENT "${text}" @ONLY)
    set(${out} ${file} PARENT_SCOPE)
endfunction()

# Batches every static and object library of `dir` and the folders below it that has two C++
# sources or more, and the programs marked TESVAN_UNITY_PROGRAM (a folder's tests); the other
# programs, one source each, stay as they are.
function(tesvan_unity_directory dir size)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        get_target_property(program ${target} TESVAN_UNITY_PROGRAM)
        if(type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "OBJECT_LIBRARY" OR program)
            tesvan_unity_target(${target} ${size})
        endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir ${subdirs})
        tesvan_unity_directory(${subdir} ${size})
    endforeach()
endfunction()
