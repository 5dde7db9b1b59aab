# Makes the Debian source package in DEB_DIR, as Debian packages software
# released upstream: the source archive as the orig tarball, unpacked, and
# dpkg-buildpackage -S, which writes the .dsc, the debian tarball (debian/
# alone) and the source-only .changes. A snapshot's tree gets a changelog
# entry of its own version first (debian_version.cmake).
#   cmake -DSOURCE_DIR=... -DGIT=... -DARCHIVE=... -DNAME=... -DDEB_DIR=...
#         -DDEB_VERSION=... -DDPKG_BUILDPACKAGE=... -P debian_source.cmake
include(${CMAKE_CURRENT_LIST_DIR}/debian_version.cmake)
if(NOT debian_version STREQUAL DEB_VERSION)
  message(FATAL_ERROR "The build was configured for ${DEB_VERSION}, but HEAD is now ${debian_version}: configure again")
endif()
string(REGEX REPLACE "-[^-]+$" "" orig_version ${debian_version})
set(orig shifttools_${orig_version}.orig.tar.gz)

file(REMOVE_RECURSE ${DEB_DIR})
file(MAKE_DIRECTORY ${DEB_DIR})
file(COPY_FILE ${ARCHIVE} ${DEB_DIR}/${orig})
# By GNU tar, with the archive's modes under umask 022 for root and every
# user alike, so that the debian tarball, which keeps the modes, is the same
# whoever builds it under whatever umask; and by a relative name (under the
# POSIX locale cmake -E tar extracts nothing of an absolute path outside
# ASCII, and still succeeds).
execute_process(COMMAND sh -c "umask 022 && exec tar --no-same-permissions -xzf \"$1\"" sh ${orig}
                WORKING_DIRECTORY ${DEB_DIR} COMMAND_ERROR_IS_FATAL ANY)
set(tree ${DEB_DIR}/${NAME})
if(NOT EXISTS ${tree}/debian/changelog)
  message(FATAL_ERROR "${orig} did not unpack to ${tree}")
endif()

if(debian_snapshot)
  file(READ ${tree}/debian/changelog packaged)
  string(REGEX MATCH "^[^ ]+ \\([^)]+\\) ([^;]+);" first_line "${packaged}")
  set(distribution ${CMAKE_MATCH_1})
  string(REGEX MATCH "\n -- ([^\n]+>)  " trailer "${packaged}")
  set(maintainer ${CMAKE_MATCH_1})
  # git's own RFC 2822 date, which no locale changes.
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} log -1 --format=%cD
                  OUTPUT_VARIABLE date OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  file(WRITE ${tree}/debian/changelog
"shifttools (${debian_version}) ${distribution}; urgency=medium

  * A snapshot of commit ${debian_short_hash}, after the ${debian_upstream_version} release.

 -- ${maintainer}  ${date}

${packaged}")
  file(CHMOD ${tree}/debian/changelog PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()

execute_process(COMMAND ${DPKG_BUILDPACKAGE} --build=source --no-sign
                WORKING_DIRECTORY ${tree} COMMAND_ERROR_IS_FATAL ANY)
