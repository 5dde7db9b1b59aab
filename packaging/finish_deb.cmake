# Run by CPack after it has made the Debian package, to finish it:
# - Depends, from dpkg-shlibdeps over the packed tools. CPack's own search
#   for them finds nothing when the build folder's path holds brackets, and
#   would leave the field out.
# - The same bytes from every build of one commit: dpkg-deb makes the
#   package again with every date clamped to SOURCE_DATE_EPOCH and its
#   members ordered by name. The epoch is the environment's, or else the
#   date of the last commit.
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(epoch STREQUAL "")
  execute_process(COMMAND git log -1 --format=%ct
    WORKING_DIRECTORY ${CPACK_SHIFTTOOLS_SOURCE_DIR}
    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(epoch STREQUAL "")
  file(TIMESTAMP ${CPACK_SHIFTTOOLS_SOURCE_DIR}/CHANGELOG.md epoch "%s" UTC)
endif()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  # dpkg-shlibdeps wants the tree at debian/PACKAGE and a debian/control.
  set(work ${package}.work)
  set(tree ${work}/debian/${CPACK_PACKAGE_NAME})
  file(REMOVE_RECURSE ${work})
  file(MAKE_DIRECTORY ${work}/debian)
  execute_process(COMMAND dpkg-deb --raw-extract ${package} ${tree}
                  COMMAND_ERROR_IS_FATAL ANY)
  file(WRITE ${work}/debian/control
       "Source: ${CPACK_PACKAGE_NAME}\n\nPackage: ${CPACK_PACKAGE_NAME}\nArchitecture: any\n")
  set(executables "")
  foreach(tool IN LISTS CPACK_SHIFTTOOLS_TOOLS)
    list(APPEND executables -edebian/${CPACK_PACKAGE_NAME}${tool})
  endforeach()
  execute_process(COMMAND ${CPACK_SHIFTTOOLS_DPKG_SHLIBDEPS} -O ${executables}
    WORKING_DIRECTORY ${work} OUTPUT_VARIABLE substitutions
    COMMAND_ERROR_IS_FATAL ANY)
  if(NOT substitutions MATCHES "shlibs:Depends=([^\n]+)")
    message(FATAL_ERROR "dpkg-shlibdeps gave no Depends: ${substitutions}")
  endif()
  set(depends "${CMAKE_MATCH_1}")
  file(READ ${tree}/DEBIAN/control control)
  string(REGEX REPLACE "(^|\n)Depends:[^\n]*" "" control "${control}")
  string(REGEX REPLACE "(^|\n)(Architecture:[^\n]*\n)" "\\1\\2Depends: ${depends}\n"
         control "${control}")
  file(WRITE ${tree}/DEBIAN/control "${control}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${epoch}
            dpkg-deb --root-owner-group --build ${tree} ${package}
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${work})
endforeach()
