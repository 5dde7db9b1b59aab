# Makes the Debian package of a build, as dpkg-buildpackage would: the tree
# that cmake --install makes below /usr, stripped, owned by root, every date
# clamped to SOURCE_DATE_EPOCH, Depends from dpkg-shlibdeps, and md5sums.
# Two builds of one commit give the same bytes, whatever their folders are
# called. Run by the deb target, with the settings that cmake/packaging.cmake
# wrote:
#   cmake -DSETTINGS=build/packaging/deb_settings.cmake -P make_deb.cmake
include(${SETTINGS})
include(${CMAKE_CURRENT_LIST_DIR}/epoch.cmake)

# dpkg-shlibdeps wants the tree at debian/PACKAGE, beside a debian/control.
set(work ${DEB_FILE}.work)
set(tree ${work}/debian/${PACKAGE})
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${tree})
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${tree}
          ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix /usr --strip
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
# Whatever the umask: folders and tools 0755, every other file 0644.
execute_process(COMMAND chmod -R u=rwX,go=rX ${tree} COMMAND_ERROR_IS_FATAL ANY)

file(WRITE ${work}/debian/control
     "Source: ${PACKAGE}\n\nPackage: ${PACKAGE}\nArchitecture: any\n")
set(options "")
foreach(folder IN LISTS LIBRARY_DIRS)
  list(APPEND options -l${folder})
endforeach()
foreach(tool IN LISTS TOOLS)
  list(APPEND options -edebian/${PACKAGE}${tool})
endforeach()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env DEB_HOST_ARCH=${ARCHITECTURE}
          ${DPKG_SHLIBDEPS} -O ${options}
  WORKING_DIRECTORY ${work} OUTPUT_VARIABLE substitutions
  COMMAND_ERROR_IS_FATAL ANY)
if(NOT substitutions MATCHES "shlibs:Depends=([^\n]+)")
  message(FATAL_ERROR "dpkg-shlibdeps gave no Depends: ${substitutions}")
endif()
# The cross compiler's libraries name the packages of the architecture with
# it (libc6:armhf) or are packages of their own (libgcc-s1-armhf-cross): a
# package of that architecture depends on libc6 and libgcc-s1.
string(REPLACE ":${ARCHITECTURE}" "" depends "${CMAKE_MATCH_1}")
string(REPLACE "-${ARCHITECTURE}-cross" "" depends "${depends}")

execute_process(COMMAND du -sk ${tree} OUTPUT_VARIABLE size COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCH "^[0-9]+" size "${size}")
# The long description: each line indented by one space.
string(REPLACE "\n" "\n " description " ${DESCRIPTION}")
file(MAKE_DIRECTORY ${tree}/DEBIAN)
file(WRITE ${tree}/DEBIAN/control "\
Package: ${PACKAGE}
Version: ${VERSION}
Architecture: ${ARCHITECTURE}
Maintainer: ${MAINTAINER}
Installed-Size: ${size}
Depends: ${depends}
Section: ${SECTION}
Priority: optional
Description: ${SUMMARY}
${description}
")
execute_process(
  COMMAND sh -c "cd \"$1\" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum"
          sh ${tree}
  OUTPUT_FILE ${tree}/DEBIAN/md5sums COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND chmod 0644 ${tree}/DEBIAN/control ${tree}/DEBIAN/md5sums
                COMMAND_ERROR_IS_FATAL ANY)

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${epoch}
          ${DPKG_DEB} --root-owner-group --build ${tree} ${DEB_FILE}
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE ${work})
message(STATUS "Debian package: ${DEB_FILE}")
