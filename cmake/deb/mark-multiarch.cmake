# Run by cpack after it made the packages: CPack writes no Multi-Arch field,
# so add "Multi-Arch: same" to the control file of the packages that install
# side by side for several architectures, and pack them again.
find_program(EXPORT_BVH_DPKG_DEB dpkg-deb REQUIRED)

function(export_bvh_run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result ERROR_VARIABLE error OUTPUT_QUIET)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${ARGN} failed: ${error}")
    endif()
endfunction()

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
    execute_process(COMMAND "${EXPORT_BVH_DPKG_DEB}" --field "${deb}" Package OUTPUT_VARIABLE package
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT package IN_LIST CPACK_EXPORT_BVH_MULTIARCH_SAME)
        continue()
    endif()
    set(tree "${deb}.tree")
    file(REMOVE_RECURSE "${tree}")
    export_bvh_run("${EXPORT_BVH_DPKG_DEB}" --raw-extract "${deb}" "${tree}")
    file(READ "${tree}/DEBIAN/control" control)
    if(NOT control MATCHES "\nMulti-Arch:")
        string(REGEX REPLACE "Architecture: ([^\n]*)\n" "Architecture: \\1\nMulti-Arch: same\n" control "${control}")
        file(WRITE "${tree}/DEBIAN/control" "${control}")
    endif()
    export_bvh_run("${EXPORT_BVH_DPKG_DEB}" --root-owner-group -Zxz --build "${tree}" "${deb}")
    file(REMOVE_RECURSE "${tree}")
endforeach()
