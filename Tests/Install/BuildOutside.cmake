# Installs the build into a fresh prefix and builds and runs Tests/Outside against that prefix alone, as someone
# outside the project would: the README's embedding example as the application, and the Swatch plug-in.
#
#     cmake -DSOURCE_DIR=<tree> -DBUILD_DIR=<build> -DGENERATOR=Ninja -DMAKE_PROGRAM=<ninja> -DC_COMPILER=<cc>
#           -DCXX_COMPILER=<c++> -DBUILD_TYPE=<type> [-DSANITIZER_FLAGS=<flags>] -P BuildOutside.cmake
#
# Everything happens in a scratch folder outside both trees, so that a path of either that reaches the outside build
# (an include directory, a library, a run path) shows. The folder is removed when the test passes.
cmake_minimum_required(VERSION 3.25)

function(run)
    cmake_parse_arguments(ARG "" "WHAT" "COMMAND" ${ARGN})
    execute_process(COMMAND ${ARG_COMMAND} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${ARG_WHAT} failed (${status}):\n${output}")
    endif()
endfunction()

# Fails when inText names the source or the build tree.
function(expect_no_tree_paths inWhat inText)
    foreach(tree ${SOURCE_DIR} ${BUILD_DIR})
        string(FIND "${inText}" "${tree}" found)
        if(NOT found EQUAL -1)
            message(FATAL_ERROR "${inWhat} names ${tree}:\n${inText}")
        endif()
    endforeach()
endfunction()

function(expect_match inWhat inText inPattern)
    if(NOT inText MATCHES "${inPattern}")
        message(FATAL_ERROR "${inWhat}: expected a match of\n  ${inPattern}\nin\n${inText}")
    endif()
endfunction()

# The system's temporary folder, unless it lies in one of the trees.
set(temporary /tmp)
if(DEFINED ENV{TMPDIR} AND IS_DIRECTORY "$ENV{TMPDIR}")
    set(temporary $ENV{TMPDIR})
    foreach(tree ${SOURCE_DIR} ${BUILD_DIR})
        string(FIND "${temporary}/" "${tree}/" found)
        if(found EQUAL 0)
            set(temporary /tmp)
        endif()
    endforeach()
endif()
string(RANDOM LENGTH 12 suffix)
set(work ${temporary}/intakehub-outside-${suffix})
set(prefix ${work}/prefix)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})

# The installation, and nothing in it that points back at the trees.
run(WHAT "Installing the build" COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
file(GLOB_RECURSE package_files ${prefix}/*.cmake)
foreach(file ${package_files})
    file(READ ${file} text)
    expect_no_tree_paths("The installed ${file}" "${text}")
endforeach()
file(GLOB_RECURSE binaries ${prefix}/bin/* ${prefix}/*.so ${prefix}/*.so.*)
foreach(binary ${binaries})
    if(NOT IS_SYMLINK ${binary})
        execute_process(COMMAND readelf -d ${binary} OUTPUT_VARIABLE dynamic)
        expect_no_tree_paths("The dynamic section of the installed ${binary}" "${dynamic}")
    endif()
endforeach()

# The outside project, copied out of the tree, with the README's example as its application.
file(COPY ${SOURCE_DIR}/Tests/Outside/ DESTINATION ${work}/source)
file(READ ${SOURCE_DIR}/README.md readme)
string(FIND "${readme}" "\n## Embedding\n" section)
if(section EQUAL -1)
    message(FATAL_ERROR "README.md has no section \"Embedding\"")
endif()
string(SUBSTRING "${readme}" ${section} -1 readme)
string(FIND "${readme}" "\n```cpp\n" start)
if(start EQUAL -1)
    message(FATAL_ERROR "The README's section \"Embedding\" holds no C++ example")
endif()
math(EXPR start "${start} + 8")
string(SUBSTRING "${readme}" ${start} -1 readme)
string(FIND "${readme}" "\n```\n" end)
string(SUBSTRING "${readme}" 0 ${end} example)
file(WRITE ${work}/source/Embed.cpp "${example}\n")

set(flags "")
if(SANITIZER_FLAGS)
    # An instrumented library needs an instrumented program (its run-time library loads first).
    foreach(variable CMAKE_C_FLAGS CMAKE_CXX_FLAGS CMAKE_EXE_LINKER_FLAGS CMAKE_MODULE_LINKER_FLAGS)
        list(APPEND flags "-D${variable}=${SANITIZER_FLAGS}")
    endforeach()
endif()
run(WHAT "Configuring the outside project"
    COMMAND ${CMAKE_COMMAND} -S ${work}/source -B ${work}/build -G ${GENERATOR} -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}
            -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
            -DCMAKE_PREFIX_PATH=${prefix} -DEMBED_SOURCE=${work}/source/Embed.cpp ${flags})
run(WHAT "Building the outside project" COMMAND ${CMAKE_COMMAND} --build ${work}/build)
execute_process(COMMAND ${MAKE_PROGRAM} -C ${work}/build -t commands OUTPUT_VARIABLE commands)
expect_no_tree_paths("The outside build's compile and link lines" "${commands}")

# A real clip: 25 frames of 160 x 120 and a second of 48 kHz mono; a swatch; and a swatch that no importer opens.
run(WHAT "Making the clip with ffmpeg"
    COMMAND ffmpeg -v error -nostdin -f lavfi -i color=c=0x3366cc:s=160x120:r=25:d=1 -f lavfi
            -i sine=f=440:r=48000:d=1 -c:v mpeg4 -c:a pcm_s16le ${work}/clip.mov)
file(WRITE ${work}/orange.swatch "SWATCH\n64 48 ff8000\n")
file(WRITE ${work}/damaged.swatch "SWATCH\n0 48 ff8000\n")

# The shipped plug-ins are found beside the installed library, the outside one through INTAKEHUB_PLUGIN_PATH.
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH INTAKEHUB_HOME=${work}/home
            INTAKEHUB_PLUGIN_PATH=${work}/build/Plugins
            ${work}/build/embed ${work}/clip.mov ${work}/orange.swatch ${work}/damaged.swatch
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT status EQUAL 1)
    message(FATAL_ERROR "The application ended with ${status}, not 1 (one file is damaged):\n${output}${errors}")
endif()
expect_match("The clip" "${output}"
             "clip\\.mov: [^\n]+\n  video 160x120, 25 frames, centre #[0-9a-f]+\n  audio 48000 Hz, 1 ch, 48000 samples\n")
expect_match("The swatch" "${output}" "orange\\.swatch: SwatchImporter\n  video 64x48, 1 frames, centre #ff8000\n")
expect_match("The damaged swatch" "${errors}" "damaged\\.swatch: no importer opens it")

# The installed example host finds its libraries and the shipped plug-ins from where it was installed.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH --unset=INTAKEHUB_PLUGIN_PATH
                        INTAKEHUB_HOME=${work}/home ${prefix}/bin/intakehub console ML.DumpImporterList x
                RESULT_VARIABLE status OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "The installed example host failed (${status}):\n${listing}${errors}")
endif()
expect_match("The installed example host's importer list" "${listing}" "FFmpegImporter\r?\n.*MOV;")

message(STATUS "${output}")
file(REMOVE_RECURSE ${work})
