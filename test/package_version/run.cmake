# The version the Debian packages get from the state of the tree, checked on
# small repositories made here: untagged, tagged, after the tag, with local
# changes, without git. Every version must be one dpkg accepts, and a
# snapshot before the release must sort below it, one after above it.
# Called by ctest with SCRIPT (cmake/deb/package-version.cmake) and WORK_DIR.
cmake_minimum_required(VERSION 3.25)

find_program(GIT git REQUIRED)
find_program(DPKG dpkg)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(repo "${WORK_DIR}/repo")

function(git)
    execute_process(COMMAND "${GIT}" -C "${repo}" -c user.name=test -c user.email=test@localhost
                            -c commit.gpgsign=false -c tag.gpgsign=false ${ARGN}
                    RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE error)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "git ${ARGN}: ${error}")
    endif()
endfunction()

# The version and changelog line package-version.cmake gives ${repo} now.
function(version_of out)
    set(CPACK_EXPORT_BVH_SOURCE_DIR "${repo}")
    set(CPACK_PACKAGE_VERSION 1.0.0)
    include("${SCRIPT}")
    set(${out} "${CPACK_DEBIAN_PACKAGE_VERSION}" PARENT_SCOPE)
    set(${out}_change "${CPACK_EXPORT_BVH_CHANGE}" PARENT_SCOPE)
    set(${out}_date "${CPACK_EXPORT_BVH_CHANGE_DATE}" PARENT_SCOPE)
endfunction()

set(failures 0)
function(expect what version pattern)
    if(NOT version MATCHES "${pattern}")
        message(SEND_ERROR "${what}: version \"${version}\" does not match ${pattern}")
    endif()
    if(DPKG)
        execute_process(COMMAND "${DPKG}" --validate-version "${version}" RESULT_VARIABLE invalid
                        ERROR_VARIABLE error)
        if(NOT invalid EQUAL 0)
            message(SEND_ERROR "${what}: dpkg refuses \"${version}\": ${error}")
        endif()
    endif()
endfunction()

function(expect_before low high)
    if(DPKG)
        execute_process(COMMAND "${DPKG}" --compare-versions "${low}" lt "${high}" RESULT_VARIABLE not_less)
        if(NOT not_less EQUAL 0)
            message(SEND_ERROR "\"${low}\" does not sort below \"${high}\"")
        endif()
    endif()
endfunction()

set(hash "g[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]")

# A source tree that is no checkout.
file(MAKE_DIRECTORY "${repo}")
file(WRITE "${repo}/CMakeLists.txt" "project(p)\n")
version_of(plain)
expect("no git" "${plain}" "^1\\.0\\.0$")
if(NOT plain_date MATCHES "^[A-Z][a-z][a-z], [0-9][0-9] [A-Z][a-z][a-z] [0-9]+ [0-9:]+ \\+0000$")
    message(SEND_ERROR "no git: changelog date \"${plain_date}\"")
endif()

git(init -q)
git(add CMakeLists.txt)
git(commit -q -m first)
version_of(untagged)
expect("untagged" "${untagged}" "^1\\.0\\.0~git1\\.${hash}$")
if(NOT untagged_change MATCHES "^Built from commit [0-9a-f]+\\.$")
    message(SEND_ERROR "untagged: changelog line \"${untagged_change}\"")
endif()

# Untracked files (a build tree inside the checkout) do not make it dirty.
file(WRITE "${repo}/untracked.txt" "x\n")
version_of(untracked)
expect("untracked file" "${untracked}" "^${untagged}$")

file(APPEND "${repo}/CMakeLists.txt" "# changed\n")
version_of(dirty)
expect("changed tracked file" "${dirty}" "^1\\.0\\.0~git1\\.${hash}\\.dirty$")
if(NOT dirty_change MATCHES "with local changes\\.$")
    message(SEND_ERROR "dirty: changelog line \"${dirty_change}\"")
endif()
git(checkout -q -- CMakeLists.txt)

# A tag of another version does not count.
git(tag v0.9.0)
version_of(other_tag)
expect("tag of another version" "${other_tag}" "^1\\.0\\.0~git1\\.${hash}$")

git(tag v1.0.0)
version_of(tagged)
expect("at the tag" "${tagged}" "^1\\.0\\.0$")

file(APPEND "${repo}/CMakeLists.txt" "# later\n")
git(commit -q -a -m second)
version_of(after)
expect("one commit after the tag" "${after}" "^1\\.0\\.0\\+git1\\.${hash}$")

expect_before("${untagged}" "${tagged}")
expect_before("${tagged}" "${after}")
