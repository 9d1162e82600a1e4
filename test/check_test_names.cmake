# Every GoogleTest name in the build follows GoogleTest's own convention:
# suites, tests, instantiation prefixes and parameter labels in CamelCase,
# without underscores (GoogleTest reserves them, and ctest's names stay one
# style across test/ and host/tests/). Reads the names from ctest, so a new
# test binary is checked without being listed here.
#
# cmake -DBUILD_DIR=<build tree> -P check_test_names.cmake
execute_process(
    COMMAND "${CMAKE_CTEST_COMMAND}" --test-dir "${BUILD_DIR}" --show-only=json-v1
    OUTPUT_VARIABLE listing
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "ctest could not list the tests of ${BUILD_DIR}")
endif()

string(JSON test_count LENGTH "${listing}" tests)
set(checked 0)
set(offending "")
if(test_count GREATER 0)
    math(EXPR last "${test_count} - 1")
    foreach(index RANGE ${last})
        # A test without a command (a binary that was not built) names
        # nothing; a discovered GoogleTest runs its binary with a filter
        # naming it.
        string(JSON command ERROR_VARIABLE no_command GET "${listing}" tests ${index} command)
        if(no_command OR NOT command MATCHES "\"--gtest_filter=([^\"]*)\"")
            continue()
        endif()
        set(name "${CMAKE_MATCH_1}")
        math(EXPR checked "${checked} + 1")
        # Prefix/Suite.Test/Label: each part CamelCase, or a number where
        # GoogleTest numbers the parameters itself.
        string(REPLACE "." "/" parts "${name}")
        string(REPLACE "/" ";" parts "${parts}")
        foreach(part IN LISTS parts)
            string(REGEX REPLACE "^DISABLED_" "" part "${part}")
            if(NOT part MATCHES "^([A-Z][A-Za-z0-9]*|[0-9]+)$")
                list(APPEND offending "${name}")
                break()
            endif()
        endforeach()
    endforeach()
endif()

if(checked EQUAL 0)
    message(FATAL_ERROR "no GoogleTest found in ${BUILD_DIR}")
endif()
if(offending)
    list(JOIN offending "\n  " shown)
    message(FATAL_ERROR "GoogleTest names not in CamelCase:\n  ${shown}")
endif()
