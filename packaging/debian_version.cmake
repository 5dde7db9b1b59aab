# The version of the Debian source package, from the commit checked out.
# The upstream version is CHANGELOG.md's top release. The commit that wrote
# that release's heading is the release, and its package takes
# debian/changelog's top version as it stands ("1.0.0-1"). Any other commit
# is a snapshot after the release, "1.0.0+git20261226.f4d6221-1" (the
# commit's day in UTC and its short hash), so that two trees never make two
# orig tarballs of one name. A shallow clone cannot tell which commit wrote
# the heading, and builds as a snapshot.
#   include(debian_version.cmake) with SOURCE_DIR and GIT set; sets
#   debian_upstream_version, debian_version, debian_commit, its 7 hex
#   digits debian_short_hash, and debian_snapshot (TRUE or FALSE)
file(STRINGS ${SOURCE_DIR}/CHANGELOG.md release_heading
     REGEX "^## [0-9][^ ]* \\([0-9-]+\\)$" LIMIT_COUNT 1)
if(NOT release_heading MATCHES "^## ([^ ]+) ")
  message(FATAL_ERROR "CHANGELOG.md has no release heading such as \"## 1.0.0 (2026-12-22)\"")
endif()
set(debian_upstream_version ${CMAKE_MATCH_1})

file(STRINGS ${SOURCE_DIR}/debian/changelog top_entry LIMIT_COUNT 1)
if(NOT top_entry MATCHES "^[a-z0-9.+-]+ \\(([^)]+)\\)")
  message(FATAL_ERROR "debian/changelog's first line names no version: ${top_entry}")
endif()
set(packaged_version ${CMAKE_MATCH_1})

execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse HEAD
                OUTPUT_VARIABLE debian_commit OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE not_a_checkout ERROR_QUIET)
if(not_a_checkout)
  message(FATAL_ERROR "${SOURCE_DIR} is not a git checkout: the Debian package's version comes from its history")
endif()
string(SUBSTRING ${debian_commit} 0 7 debian_short_hash)
execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --is-shallow-repository
                OUTPUT_VARIABLE shallow OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} log -1 --format=%H
                        -S "${release_heading}" -- CHANGELOG.md
                OUTPUT_VARIABLE release_commit OUTPUT_STRIP_TRAILING_WHITESPACE)

if(shallow STREQUAL "false" AND release_commit STREQUAL debian_commit)
  set(debian_snapshot FALSE)
  set(debian_version ${packaged_version})
  if(NOT debian_version MATCHES "^${debian_upstream_version}-[0-9]+$")
    message(FATAL_ERROR "The release ${debian_upstream_version} needs debian/changelog's top entry at ${debian_upstream_version}-1, not ${debian_version}")
  endif()
else()
  set(debian_snapshot TRUE)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC
                          ${GIT} -C ${SOURCE_DIR} log -1 --format=%cd
                          --date=format-local:%Y%m%d
                  OUTPUT_VARIABLE day OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  set(debian_version ${debian_upstream_version}+git${day}.${debian_short_hash}-1)
endif()
