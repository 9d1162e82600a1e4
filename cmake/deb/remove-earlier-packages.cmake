# Run by cpack before it makes the packages: removes the packages an earlier
# run left in the package directory (of another version, after a commit),
# so that it holds one set and `apt-get install ./packages/*.deb` installs
# that set.
file(GLOB earlier "${CPACK_PACKAGE_DIRECTORY}/*.deb")
if(earlier)
    file(REMOVE ${earlier})
endif()
