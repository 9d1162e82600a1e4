# Debian packages of this build (cpack -G DEB, or `cpack --preset native`):
#   export-bvh      the plug-in, Multi-Arch: same
#   export-bvh-dev  the headers and the CMake package, Multi-Arch: same
#   take-export     the command-line host with its manual page
#   python3-export-bvh  the Python module (amd64 builds with Python found)
# The i386 and the amd64 export-bvh and export-bvh-dev install side by side:
# what they share (headers, documentation) is byte for byte the same.
set(EXPORT_BVH_PACKAGE_MAINTAINER "export_bvh maintainers <maintainers@users.noreply.c-seed-42a29add.example>"
    CACHE STRING "The Maintainer field of the Debian packages")

if(CMAKE_LIBRARY_ARCHITECTURE AND NOT CMAKE_INSTALL_LIBDIR STREQUAL "lib/${CMAKE_LIBRARY_ARCHITECTURE}")
    message(WARNING "CMAKE_INSTALL_LIBDIR is ${CMAKE_INSTALL_LIBDIR}: Debian packages of this build would not "
                    "install side by side with those of the other architecture (lib/${CMAKE_LIBRARY_ARCHITECTURE} "
                    "is the multiarch directory)")
endif()

# The package architecture of what this build compiles for, which is not the
# build machine's for the i386 build.
set(export_bvh_deb_architecture "")
find_program(EXPORT_BVH_DPKG_ARCHITECTURE dpkg-architecture)
if(EXPORT_BVH_DPKG_ARCHITECTURE AND CMAKE_LIBRARY_ARCHITECTURE)
    execute_process(COMMAND "${EXPORT_BVH_DPKG_ARCHITECTURE}" -t "${CMAKE_LIBRARY_ARCHITECTURE}" -qDEB_HOST_ARCH
                    OUTPUT_VARIABLE export_bvh_deb_architecture OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(export_bvh_deb_architecture)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${export_bvh_deb_architecture}")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME export-bvh)
set(CPACK_PACKAGE_VENDOR "export_bvh")
set(CPACK_PACKAGE_CONTACT "${EXPORT_BVH_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
# Each package's description below starts with its own synopsis; CPack would
# put the project's description in front of it otherwise.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/packages")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL export_bvh_runtime export_bvh_development take_export)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_EXPORT_BVH_RUNTIME_PACKAGE_NAME export-bvh)
set(CPACK_DEBIAN_EXPORT_BVH_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_EXPORT_BVH_RUNTIME_DESCRIPTION
    "Biovision BVH exporter plug-in for inertial motion-capture hosts
export_bvh.so is an exporter plug-in that a motion-capture host loads at run
time. It registers itself in the host's factory map, and the exporters it
creates write a recorded take as a Biovision Hierarchy (BVH) file: the
skeleton as nested joints with offsets and channels, then one line of
channel values per frame.
.
This package holds the plug-in, installed in the multiarch library
directory, so that the plug-ins of several architectures install side by
side.")

set(CPACK_DEBIAN_EXPORT_BVH_DEVELOPMENT_PACKAGE_NAME export-bvh-dev)
set(CPACK_DEBIAN_EXPORT_BVH_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_EXPORT_BVH_DEVELOPMENT_PACKAGE_DEPENDS "libboost-dev (>= 1.74)")
set(CPACK_COMPONENT_EXPORT_BVH_DEVELOPMENT_DEPENDS export_bvh_runtime)
set(CPACK_DEBIAN_EXPORT_BVH_DEVELOPMENT_DESCRIPTION
    "Biovision BVH exporter plug-in - host development files
export_bvh.so is an exporter plug-in that a motion-capture host loads at run
time and that writes recorded takes as Biovision Hierarchy (BVH) files.
.
This package holds what a host is built with: the headers shared between
host and plug-in (plug-in root classes, factory map, exporter interface,
take) in /usr/include/export_bvh, and the CMake package export_bvh, which
gives the headers as the target export_bvh::headers and the path of the
plug-in as export_bvh::plugin.")

set(CPACK_DEBIAN_TAKE_EXPORT_PACKAGE_NAME take-export)
set(CPACK_DEBIAN_TAKE_EXPORT_PACKAGE_SECTION graphics)
set(CPACK_COMPONENT_TAKE_EXPORT_DEPENDS export_bvh_runtime)
# FBX and Collada are read through assimp: dpkg-shlibdeps puts libassimp5
# into Depends (scripts/test-packages.sh checks it is there); tinygltf is
# compiled in.
set(CPACK_DEBIAN_TAKE_EXPORT_DESCRIPTION
    "command-line host of the Biovision BVH exporter plug-in
take_export loads the export_bvh plug-in as a motion-capture host does and
exports a take through it: a built-in walk cycle, or a skeleton and its
motion read from a JSON take, a BVH file, or an animated FBX, glTF 2.0 or
Collada scene. It also lists the exporters the plug-in
registers, and can save a take as JSON.")

# The Python module, where the build has it.
if(TARGET export_bvh_python)
    list(APPEND CPACK_COMPONENTS_ALL python_module)
    set(CPACK_DEBIAN_PYTHON_MODULE_PACKAGE_NAME python3-export-bvh)
    set(CPACK_DEBIAN_PYTHON_MODULE_PACKAGE_SECTION python)
    set(CPACK_COMPONENT_PYTHON_MODULE_DEPENDS export_bvh_runtime)
    # The module is built for one Python version, and reads into numpy.
    math(EXPR export_bvh_python_next "${EXPORT_BVH_PYTHON_MINOR} + 1")
    set(CPACK_DEBIAN_PYTHON_MODULE_PACKAGE_DEPENDS
        "python3 (>= ${EXPORT_BVH_PYTHON_MAJOR}.${EXPORT_BVH_PYTHON_MINOR}~), python3 (<< ${EXPORT_BVH_PYTHON_MAJOR}.${export_bvh_python_next}), python3-numpy")
    set(CPACK_DEBIAN_PYTHON_MODULE_DESCRIPTION
        "Python module for BVH files and other motion takes, through export_bvh
The module export_bvh reads BVH files, and every other take file that
take_export reads, into numpy arrays (joint names, parents, offsets,
channels and one row of values per frame), gives every joint's world
position at every frame, and writes takes built from arrays as BVH files
through the export_bvh plug-in, exactly as take_export writes them.")
endif()

set(CPACK_EXPORT_BVH_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
set(CPACK_EXPORT_BVH_MULTIARCH_SAME export-bvh export-bvh-dev)
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_SOURCE_DIR}/cmake/deb/package-version.cmake")
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/deb/remove-earlier-packages.cmake"
                            "${PROJECT_SOURCE_DIR}/cmake/deb/package-documents.cmake")
set(CPACK_POST_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/deb/mark-multiarch.cmake")

include(CPack)
