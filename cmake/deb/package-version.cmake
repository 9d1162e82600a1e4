# Read by cpack before it installs and packages: gives the packages the
# version of the tree they are made from, as it stands at packaging time
# (see cmake/tree-version.cmake), and the date of their changelog. Every
# package of one tree gets the same version and date, whichever
# architecture it is built for.
set(export_bvh_source "${CPACK_EXPORT_BVH_SOURCE_DIR}")
set(export_bvh_version "${CPACK_PACKAGE_VERSION}")

include("${CMAKE_CURRENT_LIST_DIR}/../tree-version.cmake")

if(export_bvh_commit)
    export_bvh_git(CPACK_EXPORT_BVH_CHANGE_DATE log -1 --format=%cD HEAD)
    set(CPACK_EXPORT_BVH_CHANGE "Built from commit ${export_bvh_commit}")
    if(export_bvh_dirty)
        string(APPEND CPACK_EXPORT_BVH_CHANGE " with local changes")
    endif()
else()
    file(TIMESTAMP "${export_bvh_source}/CMakeLists.txt" CPACK_EXPORT_BVH_CHANGE_DATE
         "%a, %d %b %Y %H:%M:%S +0000" UTC)
    set(CPACK_EXPORT_BVH_CHANGE "Built from a source tree without version control")
endif()
string(APPEND CPACK_EXPORT_BVH_CHANGE ".")

set(CPACK_DEBIAN_PACKAGE_VERSION "${export_bvh_version}")

