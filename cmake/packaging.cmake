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
  # every file it packs.
  require_program(DPKG_DEB dpkg-deb dpkg)
  require_program(DPKG_SHLIBDEPS dpkg-shlibdeps dpkg-dev)
  require_program(FILE_PROGRAM file file)
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_SHIFTTOOLS_SOURCE_DIR ${PROJECT_SOURCE_DIR})
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/reproducible_deb.cmake)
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

# The source archive: what a build needs, and nothing of a build or of git.
# The values reach CPack's configuration as they stand (no second round of
# escapes), so each pattern is a regular expression once: the source path
# with every special character escaped, whatever folder holds it.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME shifttools-${PROJECT_VERSION})
string(REGEX REPLACE "([][+.*()^$?|\\\\{}])" "\\\\\\1" source_dir
       "${PROJECT_SOURCE_DIR}")
set(CPACK_SOURCE_IGNORE_FILES "^${source_dir}/build/" "^${source_dir}/\\.git/"
    "^${source_dir}/\\.git$")
include(CPack)
