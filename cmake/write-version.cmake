# Run at every build (cmake -P): writes take_export's version source and
# its manual page with the tree's version as the packages get it, touching
# neither when the version is unchanged.
# -DSOURCE_DIR -DPROJECT_VERSION -DVERSION_SOURCE_IN -DVERSION_SOURCE -DMAN_PAGE_IN -DMAN_PAGE
set(export_bvh_source "${SOURCE_DIR}")
set(export_bvh_version "${PROJECT_VERSION}")
include("${CMAKE_CURRENT_LIST_DIR}/tree-version.cmake")
set(EXPORT_BVH_TREE_VERSION "${export_bvh_version}")
configure_file("${VERSION_SOURCE_IN}" "${VERSION_SOURCE}" @ONLY)
# The page's own PROJECT_VERSION is the tree's too.
set(PROJECT_VERSION "${export_bvh_version}")
configure_file("${MAN_PAGE_IN}" "${MAN_PAGE}" @ONLY)
