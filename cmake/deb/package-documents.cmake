# Run by cpack after it installed each package's files into its staging
# directory: adds what Debian asks of every package,
# /usr/share/doc/<package>/copyright and changelog.gz. Both are the same for
# every architecture (gzip -n stores no name or time), as Multi-Arch: same
# requires of files at shared paths.
find_program(EXPORT_BVH_GZIP gzip REQUIRED)

foreach(component IN LISTS CPACK_COMPONENTS_ALL)
    string(TOUPPER "${component}" upper)
    set(package "${CPACK_DEBIAN_${upper}_PACKAGE_NAME}")
    set(docs "${CPACK_TEMPORARY_DIRECTORY}/${component}${CPACK_PACKAGING_INSTALL_PREFIX}/share/doc/${package}")
    if(NOT IS_DIRECTORY "${CPACK_TEMPORARY_DIRECTORY}/${component}")
        message(FATAL_ERROR "no staging directory for ${component} in ${CPACK_TEMPORARY_DIRECTORY}")
    endif()
    file(MAKE_DIRECTORY "${docs}")
    configure_file("${CPACK_EXPORT_BVH_SOURCE_DIR}/cmake/deb/copyright" "${docs}/copyright" COPYONLY)
    file(WRITE "${docs}/changelog"
         "${package} (${CPACK_DEBIAN_PACKAGE_VERSION}) unstable; urgency=medium\n\n"
         "  * ${CPACK_EXPORT_BVH_CHANGE}\n\n"
         " -- ${CPACK_PACKAGE_CONTACT}  ${CPACK_EXPORT_BVH_CHANGE_DATE}\n")
    execute_process(COMMAND "${EXPORT_BVH_GZIP}" -9nf "${docs}/changelog" RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "gzip ${docs}/changelog failed")
    endif()
endforeach()
