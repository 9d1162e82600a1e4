# Runs check-layers.py over this tree of planted includes: it must fail and
# name each of them, word for word as expected-output.txt has them.
#
# cmake -DPYTHON=<python3> -P expect-refusals.cmake
get_filename_component(tree "${CMAKE_CURRENT_LIST_DIR}" ABSOLUTE)
execute_process(
    COMMAND "${PYTHON}" "${tree}/../check-layers.py" "${tree}"
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors
    RESULT_VARIABLE status)
file(READ "${tree}/expected-output.txt" expected)
if(NOT status EQUAL 1)
    message(FATAL_ERROR "check-layers.py exited with ${status}, not 1, over the planted includes:\n${output}${errors}")
endif()
if(NOT output STREQUAL expected)
    message(FATAL_ERROR "check-layers.py said:\n${output}\ninstead of:\n${expected}")
endif()
message(STATUS "check-layers.py refused every planted include")
