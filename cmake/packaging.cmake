# The packages made of what a build installs (PACKAGING): on Linux a Debian
# package (the package workflow), from a mingw-w64 build a ZIP for Windows
# (the windows-package workflow), and from either the source archive (the
# package_source target). Every program they need is asked for here, so
# that a missing one stops the configuration, not the package half made.
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  # CPack's own module reuses CPACK_PACKAGE_FILE_NAME: the checks read
  # this one.
  set(ZIP_NAME shifttools-${PROJECT_VERSION}-windows-${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_PACKAGE_FILE_NAME ${ZIP_NAME})
else()
  # dpkg-shlibdeps computes Depends; CPack's DEB generator runs file on
  # every file it packs, and dpkg-deb makes the package.
  require_program(DPKG_DEB dpkg-deb dpkg)
  require_program(DPKG_SHLIBDEPS dpkg-shlibdeps dpkg-dev)
  require_program(FILE_PROGRAM file file)
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  # packaging/finish_deb.cmake computes Depends, for the tools at their
  # place in the package.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_SHIFTTOOLS_DPKG_SHLIBDEPS ${DPKG_SHLIBDEPS})
  set(packed_bin_dir ${CMAKE_INSTALL_BINDIR})
  if(NOT IS_ABSOLUTE ${packed_bin_dir})
    set(packed_bin_dir /usr/${packed_bin_dir})
  endif()
  set(CPACK_SHIFTTOOLS_TOOLS ${packed_bin_dir}/pairshift ${packed_bin_dir}/listshift)
  set(CPACK_SHIFTTOOLS_SOURCE_DIR ${PROJECT_SOURCE_DIR})
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/finish_deb.cmake)
endif()

set(CPACK_PACKAGE_NAME shifttools)
set(CPACK_PACKAGE_VENDOR "The shifttools authors")
set(CPACK_PACKAGE_CONTACT "${PACKAGE_MAINTAINER}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "move positions and object lists in 16-bit binary data files")
set(CPACK_PACKAGE_DESCRIPTION
    "Two small console tools that fix up binary data files of 16-bit words
stored high byte first. pairshift moves a position (an X and a Y word) by
160 and 112, forward or back; listshift moves the Y word of every record of
an object list by a signed offset. Both read their input once and write a
converted copy, leaving the input unchanged.")
set(CPACK_STRIP_FILES ON)

# CPack makes the binary packages only. Its source archive would take every
# file of the source folder, and its globs take no path with brackets: the
# source archive is git's instead (packaging/source_archive.cmake), made by
# the package_source target, which CPack's own then does not take.
set(CPACK_SOURCE_OUTPUT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackSourceConfig-unused.cmake)
set(SOURCE_ARCHIVE_NAME shifttools-${PROJECT_VERSION})
include(CPack)

find_program(GIT git)
add_custom_target(package_source
  COMMAND ${CMAKE_COMMAND} -DGIT=${GIT} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
          -DNAME=${SOURCE_ARCHIVE_NAME}
          -DARCHIVE=${PROJECT_BINARY_DIR}/${SOURCE_ARCHIVE_NAME}.tar.gz
          -P ${PROJECT_SOURCE_DIR}/packaging/source_archive.cmake
  VERBATIM)
