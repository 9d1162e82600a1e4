# Installs the current build into a fresh prefix, checks the installed
# layout, then configures, builds and runs the consumer host against it.
# Called by ctest with BUILD_DIR, WORK_DIR, SOURCE_DIR, LIB_DIR and
# INCLUDE_DIR (the build's install directories, relative to the prefix),
# GENERATOR, BUILD_TYPE, CXX_COMPILER, CXX_FLAGS, LINKER_FLAGS and
# TOOLCHAIN_FILE (empty when the build has none).
cmake_minimum_required(VERSION 3.25)

function(run_step what)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output
                    ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${what} failed (${result}):\n${output}")
    endif()
endfunction()

set(prefix "${WORK_DIR}/prefix")
set(consumer_build "${WORK_DIR}/build")
file(REMOVE_RECURSE "${WORK_DIR}")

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
run_step("running the consumer" "${consumer_build}/consumer" "${WORK_DIR}/take.bvh")
