# Runs a generator script and fails unless what it prints is, byte for
# byte, the checked-in file it generates.
#   cmake -DPYTHON=... -DSCRIPT=... -DCHECKED_IN=... -DOUTPUT=... -P compare_generated.cmake
execute_process(
    COMMAND "${PYTHON}" "${SCRIPT}"
    OUTPUT_FILE "${OUTPUT}"
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${SCRIPT} failed: ${status}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${OUTPUT}" "${CHECKED_IN}" RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
    message(FATAL_ERROR "${CHECKED_IN} is not what ${SCRIPT} prints (now in ${OUTPUT}); "
                        "regenerate it: python3 ${SCRIPT} > ${CHECKED_IN}")
endif()
