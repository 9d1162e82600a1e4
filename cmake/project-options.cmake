set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

include(CTest)

option(EXPORT_BVH_WARNINGS_AS_ERRORS "Treat compiler warnings in the project's own code as errors" ON)
option(EXPORT_BVH_BUILD_BENCHMARKS
       "Build the benchmarks (those on Google Benchmark need its library built for the same string ABI)" ON)
# A build for the other std::string (the *-classic-abi presets) differs from
# its platform's usual build only where strings cross between take_export and
# the plug-in; take_export's own code behaves alike with either string and is
# checked by the usual build.
option(EXPORT_BVH_STRING_ABI_TESTS_ONLY
       "Build only the tests of what the std::string ABI changes: the plug-in, take_export's loading of it and the strings it hands over"
       OFF)
option(EXPORT_BVH_GTEST_FROM_SOURCE
       "Build GoogleTest from /usr/src/googletest (for targets the system library does not match)" OFF)

# Compiler warnings for the project's own targets only, never for
# third-party code built beside them.
add_library(export_bvh_warnings INTERFACE)
target_compile_options(export_bvh_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                                     -Wsign-conversion -Wnon-virtual-dtor)
# GCC's flow analysis reports Boost.Graph's graph copy as using an
# uninitialised optional; the report is known to be spurious there.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(export_bvh_warnings INTERFACE -Wno-maybe-uninitialized)
endif()
if(EXPORT_BVH_WARNINGS_AS_ERRORS)
    target_compile_options(export_bvh_warnings INTERFACE -Werror)
endif()

find_package(Boost 1.74 REQUIRED)
find_package(Threads REQUIRED)
