# The version of the tree at export_bvh_source as git describes it, from
# the project's version in export_bvh_version; sets export_bvh_version,
# export_bvh_commit (empty without a checkout) and export_bvh_dirty.
#
#   tagged v<version>, clean       <version>
#   <n> commits after that tag     <version>+git<n>.g<commit>
#   no such tag                    <version>~git<count>.g<commit>  (sorts below the release)
#   with local changes             the same, then .dirty
#   no git checkout                <version>
#
# The packages (cmake/deb/package-version.cmake) and take_export --version
# (cmake/write-version.cmake) both take it from here.

function(export_bvh_git out)
    execute_process(COMMAND git -C "${export_bvh_source}" ${ARGN} RESULT_VARIABLE result
                    OUTPUT_VARIABLE output OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(result EQUAL 0)
        set(${out} "${output}" PARENT_SCOPE)
    else()
        set(${out} "" PARENT_SCOPE)
    endif()
endfunction()

find_program(EXPORT_BVH_GIT git)
set(export_bvh_commit "")
set(export_bvh_dirty FALSE)
if(EXPORT_BVH_GIT)
    # Only a checkout of this tree itself: a source tree unpacked inside
    # some other repository is no checkout.
    export_bvh_git(top_level rev-parse --show-toplevel)
    file(REAL_PATH "${export_bvh_source}" source_path)
    if(top_level)
        file(REAL_PATH "${top_level}" top_level)
    endif()
    if(top_level STREQUAL source_path)
        export_bvh_git(export_bvh_commit rev-parse --short=12 HEAD)
    endif()
endif()

if(export_bvh_commit)
    export_bvh_git(since_tag describe --tags --long --match "v${export_bvh_version}")
    if(since_tag MATCHES "-([0-9]+)-g[0-9a-f]+$")
        set(distance "${CMAKE_MATCH_1}")
        if(NOT distance EQUAL 0)
            set(export_bvh_version "${export_bvh_version}+git${distance}.g${export_bvh_commit}")
        endif()
    else()
        export_bvh_git(count rev-list --count HEAD)
        set(export_bvh_version "${export_bvh_version}~git${count}.g${export_bvh_commit}")
    endif()
    # Changes to tracked files only: build trees inside the checkout do not count.
    export_bvh_git(ignored update-index -q --refresh)
    execute_process(COMMAND git -C "${export_bvh_source}" diff-index --quiet HEAD -- RESULT_VARIABLE dirty
                    OUTPUT_QUIET ERROR_QUIET)
    if(NOT dirty EQUAL 0)
        set(export_bvh_version "${export_bvh_version}.dirty")
        set(export_bvh_dirty TRUE)
    endif()
endif()
