# Installs the shared headers and the plug-in with a CMake package, so that
# a host finds them with find_package(export_bvh) and loads
# $<TARGET_FILE:export_bvh::plugin> at run time.
#
# Everything that depends on the architecture (the plug-in, the CMake package
# naming it) goes under the multiarch library directory, lib/<triplet>, at
# every prefix, so that the i386 and the amd64 build install side by side and
# each consumer finds the package of its own architecture. The headers are
# the same for both and go to include/export_bvh, a directory of our own.
if(CMAKE_LIBRARY_ARCHITECTURE AND NOT DEFINED CACHE{CMAKE_INSTALL_LIBDIR})
    set(CMAKE_INSTALL_LIBDIR "lib/${CMAKE_LIBRARY_ARCHITECTURE}" CACHE PATH "Object code libraries (lib)")
endif()
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(export_bvh_package export_bvh)
set(export_bvh_plugin_dir "${CMAKE_INSTALL_LIBDIR}/${export_bvh_package}")
set(export_bvh_include_dir "${CMAKE_INSTALL_INCLUDEDIR}/${export_bvh_package}")
set(export_bvh_config_dir "${CMAKE_INSTALL_LIBDIR}/cmake/${export_bvh_package}")

install(DIRECTORY "${PROJECT_SOURCE_DIR}/plugin" "${PROJECT_SOURCE_DIR}/imu"
        DESTINATION "${export_bvh_include_dir}" COMPONENT export_bvh_development
        FILES_MATCHING PATTERN "*.hpp")

install(TARGETS export_bvh_headers EXPORT export_bvh_targets
        INCLUDES DESTINATION "${export_bvh_include_dir}")
install(TARGETS export_bvh EXPORT export_bvh_targets
        LIBRARY DESTINATION "${export_bvh_plugin_dir}" COMPONENT export_bvh_runtime)

write_basic_package_version_file("${PROJECT_BINARY_DIR}/export_bvh-config-version.cmake"
                                 COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_SOURCE_DIR}/cmake/export_bvh-config.cmake"
              "${PROJECT_BINARY_DIR}/export_bvh-config-version.cmake"
        DESTINATION "${export_bvh_config_dir}" COMPONENT export_bvh_development)
install(EXPORT export_bvh_targets NAMESPACE export_bvh:: DESTINATION "${export_bvh_config_dir}"
        COMPONENT export_bvh_development)
