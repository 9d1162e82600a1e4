# Installs the current build into a fresh prefix, checks the installed
# layout, then configures, builds and runs the consumer host against it.
# Called by ctest with BUILD_DIR, WORK_DIR, SOURCE_DIR, LIB_DIR and
# INCLUDE_DIR (the build's install directories, relative to the prefix),
# GENERATOR, BUILD_TYPE, CXX_COMPILER, CXX_FLAGS, LINKER_FLAGS and
# TOOLCHAIN_FILE (empty when the build has none).
#
# With MARKDOWN instead of SOURCE_DIR, the host is the one a page of the
# documentation shows: its my_host.cpp and CMakeLists.txt are cut from the
# page's code blocks marked "<!-- minimal host: FILE -->", built with
# warnings as errors and run as "my_host FILE"; the BVH file it writes must
# come back unchanged through the installed take_export.
cmake_minimum_required(VERSION 3.25)

function(run_step what)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output
                    ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${what} failed (${result}):\n${output}")
    endif()
endfunction()

# Writes the code block that follows the line "<!-- minimal host: NAME -->"
# in the text to DESTINATION; the marker must appear once.
function(cut_code_block text name destination)
    set(marker "<!-- minimal host: ${name} -->\n```")
    string(FIND "${text}" "${marker}" first)
    string(FIND "${text}" "${marker}" last REVERSE)
    if(first EQUAL -1 OR NOT first EQUAL last)
        message(FATAL_ERROR "${MARKDOWN} must hold one code block marked \"<!-- minimal host: ${name} -->\"")
    endif()
    string(LENGTH "${marker}" marker_length)
    math(EXPR fence_end "${first} + ${marker_length}")
    string(SUBSTRING "${text}" ${fence_end} -1 rest)
    # The rest of the opening fence's line names the language.
    string(FIND "${rest}" "\n" line_end)
    math(EXPR code_start "${line_end} + 1")
    string(SUBSTRING "${rest}" ${code_start} -1 rest)
    string(FIND "${rest}" "\n```" code_end)
    if(code_end EQUAL -1)
        message(FATAL_ERROR "${MARKDOWN}: the code block of ${name} is not closed")
    endif()
    string(SUBSTRING "${rest}" 0 ${code_end} code)
    file(WRITE "${destination}" "${code}\n")
endfunction()

set(prefix "${WORK_DIR}/prefix")
set(consumer_build "${WORK_DIR}/build")
file(REMOVE_RECURSE "${WORK_DIR}")

set(program consumer)
if(DEFINED MARKDOWN)
    file(READ "${MARKDOWN}" page)
    set(SOURCE_DIR "${WORK_DIR}/source")
    cut_code_block("${page}" my_host.cpp "${SOURCE_DIR}/my_host.cpp")
    cut_code_block("${page}" CMakeLists.txt "${SOURCE_DIR}/CMakeLists.txt")
    set(program my_host)
    # The page's code compiles without a warning. Not held in sanitizer
    # builds: their instrumentation makes GCC see maybe-uninitialized values
    # inside Boost's graph headers that a plain build does not.
    string(APPEND CXX_FLAGS " -Wall -Wextra -Wpedantic")
    if(NOT CXX_FLAGS MATCHES "-fsanitize")
        string(APPEND CXX_FLAGS " -Werror")
    endif()
endif()

run_step("install" "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}")

foreach(installed IN ITEMS ${LIB_DIR}/export_bvh/export_bvh.so ${LIB_DIR}/cmake/export_bvh/export_bvh-config.cmake
                           ${INCLUDE_DIR}/export_bvh/plugin/plugin.hpp
                           ${INCLUDE_DIR}/export_bvh/plugin/factory_map.hpp
                           ${INCLUDE_DIR}/export_bvh/imu/export_base.hpp
                           ${INCLUDE_DIR}/export_bvh/imu/export_data.hpp)
    if(NOT EXISTS "${prefix}/${installed}")
        message(FATAL_ERROR "the install lacks ${installed}")
    endif()
endforeach()

# The installed take_export finds the installed plug-in by itself, through
# its path relative to the program.
if(EXISTS "${prefix}/bin/take_export")
    if(NOT EXISTS "${prefix}/share/man/man1/take_export.1.gz" AND NOT EXISTS "${prefix}/share/man/man1/take_export.1")
        message(FATAL_ERROR "the install lacks the manual page take_export(1)")
    endif()
    execute_process(COMMAND "${prefix}/bin/take_export" --list RESULT_VARIABLE result OUTPUT_VARIABLE listed
                    ERROR_VARIABLE listed)
    string(FIND "${listed}" "plug-in ${prefix}/${LIB_DIR}/export_bvh/export_bvh.so\n" at)
    if(NOT result EQUAL 0 OR at EQUAL -1)
        message(FATAL_ERROR "the installed take_export --list (${result}) did not load "
                            "${prefix}/${LIB_DIR}/export_bvh/export_bvh.so:\n${listed}")
    endif()
endif()

set(configure_args -S "${SOURCE_DIR}" -B "${consumer_build}" -G "${GENERATOR}"
                   "-DCMAKE_PREFIX_PATH=${prefix}" "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}"
                   "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
                   "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
if(TOOLCHAIN_FILE)
    list(APPEND configure_args "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE}")
endif()
run_step("configuring the consumer" "${CMAKE_COMMAND}" ${configure_args})
run_step("building the consumer" "${CMAKE_COMMAND}" --build "${consumer_build}")
run_step("running ${program}" "${consumer_build}/${program}" "${WORK_DIR}/take.bvh")

if(DEFINED MARKDOWN)
    if(NOT EXISTS "${WORK_DIR}/take.bvh")
        message(FATAL_ERROR "${program} wrote no ${WORK_DIR}/take.bvh")
    endif()
    # take_export reads a BVH file strictly and writes one the plug-in wrote
    # again byte for byte.
    execute_process(COMMAND "${prefix}/bin/take_export" --take "${WORK_DIR}/take.bvh" -o "${WORK_DIR}/again.bvh"
                    RESULT_VARIABLE result OUTPUT_VARIABLE said ERROR_VARIABLE said)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "take_export cannot read the file ${program} wrote (${result}):\n${said}")
    endif()
    string(FIND "${said}" ": 2 joints, 2 frames of 0.03333333 s\n" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "take_export read another take than ${program} exports:\n${said}")
    endif()
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK_DIR}/take.bvh" "${WORK_DIR}/again.bvh"
                    RESULT_VARIABLE differ)
    if(NOT differ EQUAL 0)
        message(FATAL_ERROR "take_export wrote the file of ${program} otherwise: compare ${WORK_DIR}/take.bvh "
                            "and ${WORK_DIR}/again.bvh")
    endif()
endif()
