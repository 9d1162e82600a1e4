# Installs the shared headers and the plug-in with a CMake package, so that
# a host finds them with find_package(export_bvh) and loads
# $<TARGET_FILE:export_bvh::plugin> at run time.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(export_bvh_package export_bvh)
set(export_bvh_config_dir "${CMAKE_INSTALL_DATADIR}/${export_bvh_package}")

install(DIRECTORY "${PROJECT_SOURCE_DIR}/plugin" "${PROJECT_SOURCE_DIR}/imu"
        DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}" COMPONENT export_bvh_development
        FILES_MATCHING PATTERN "*.hpp")

# INCLUDES DESTINATION follows CMAKE_INSTALL_INCLUDEDIR wherever it points.
install(TARGETS export_bvh_headers EXPORT export_bvh_targets
        INCLUDES DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
install(TARGETS export_bvh EXPORT export_bvh_targets
        LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}/${export_bvh_package}"
        COMPONENT export_bvh_runtime)

write_basic_package_version_file("${PROJECT_BINARY_DIR}/export_bvh-config-version.cmake"
                                 COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_SOURCE_DIR}/cmake/export_bvh-config.cmake"
              "${PROJECT_BINARY_DIR}/export_bvh-config-version.cmake"
        DESTINATION "${export_bvh_config_dir}" COMPONENT export_bvh_development)
install(EXPORT export_bvh_targets NAMESPACE export_bvh:: DESTINATION "${export_bvh_config_dir}"
        COMPONENT export_bvh_development)
