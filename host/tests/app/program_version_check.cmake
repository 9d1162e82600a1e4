# take_export --version against the version cpack gives the packages of
# the same tree (cmake/deb/package-version.cmake), both as the tree stands.
# -DSCRIPT -DSOURCE_DIR -DPROJECT_VERSION -DTAKE_EXPORT
set(CPACK_EXPORT_BVH_SOURCE_DIR "${SOURCE_DIR}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
include("${SCRIPT}")
execute_process(COMMAND "${TAKE_EXPORT}" --version OUTPUT_VARIABLE shown RESULT_VARIABLE status
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "take_export --version failed: ${status}")
endif()
if(NOT shown STREQUAL "take_export ${CPACK_DEBIAN_PACKAGE_VERSION}")
    message(FATAL_ERROR "take_export --version says \"${shown}\"; the packages get ${CPACK_DEBIAN_PACKAGE_VERSION}")
endif()
