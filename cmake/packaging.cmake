# The packages (PACKAGING): from a mingw-w64 build the ZIP for Windows (the
# zip target, packaging/make_zip.cmake); on Linux the Debian package (the
# deb target), which dpkg-buildpackage builds from the source package
# (debian_source: the source archive as its orig tarball, and debian/); and
# from either the source archive itself (the package_source
# target, packaging/source_archive.cmake). Each is made the same, byte for
# byte, by every build of one commit. Every program they need is asked for
# here, so that a missing one stops the configuration, not the package half
# made.
set(PACKAGE_NAME shifttools)
require_program(GIT git git)

set(SOURCE_ARCHIVE_NAME ${PACKAGE_NAME}-${PROJECT_VERSION})
set(SOURCE_ARCHIVE ${PROJECT_BINARY_DIR}/${SOURCE_ARCHIVE_NAME}.tar.gz)
add_custom_target(package_source
  COMMAND ${CMAKE_COMMAND} -DGIT=${GIT} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
          -DNAME=${SOURCE_ARCHIVE_NAME} -DARCHIVE=${SOURCE_ARCHIVE}
          -P ${PROJECT_SOURCE_DIR}/packaging/source_archive.cmake
  VERBATIM)

if(WIN32)
  require_program(ZIP_PROGRAM zip zip)
  set(ZIP_NAME ${PACKAGE_NAME}-${PROJECT_VERSION}-windows-${CMAKE_SYSTEM_PROCESSOR})
  set(ZIP_FILE ${PROJECT_BINARY_DIR}/${ZIP_NAME}.zip)
  add_custom_target(zip
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
            -DBUILD_DIR=${PROJECT_BINARY_DIR} -DGIT=${GIT}
            -DZIP_PROGRAM=${ZIP_PROGRAM} -DZIP_NAME=${ZIP_NAME}
            -DZIP_FILE=${ZIP_FILE}
            -P ${PROJECT_SOURCE_DIR}/packaging/make_zip.cmake
    VERBATIM)
  add_dependencies(zip pairshift listshift package_files)
else()
  require_program(DPKG_BUILDPACKAGE dpkg-buildpackage dpkg-dev)
  require_program(DH dh debhelper)
  execute_process(COMMAND dpkg --print-architecture
                  OUTPUT_VARIABLE DEB_BUILD_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE)
  # The version comes from git's history: without git (named above) there
  # is none, and the configuration fails.
  if(GIT)
    set(SOURCE_DIR ${PROJECT_SOURCE_DIR})
    include(${PROJECT_SOURCE_DIR}/packaging/debian_version.cmake)
    set(DEB_VERSION ${debian_version})
    # A new commit or release changes the version: configure again then.
    execute_process(COMMAND ${GIT} -C ${PROJECT_SOURCE_DIR} rev-parse --git-path logs/HEAD
                    OUTPUT_VARIABLE head_log OUTPUT_STRIP_TRAILING_WHITESPACE)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/debian/changelog)
    cmake_path(ABSOLUTE_PATH head_log BASE_DIRECTORY ${PROJECT_SOURCE_DIR})
    if(EXISTS ${head_log})
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${head_log})
    endif()
  endif()
  # dpkg-buildpackage writes beside the tree it builds: in deb/ the orig
  # tarball, the source package (debian_source), and the package built from
  # its unpacked tree with its debug symbols (-dbgsym).
  set(DEB_DIR ${PROJECT_BINARY_DIR}/deb)
  set(DEB_TREE ${DEB_DIR}/${SOURCE_ARCHIVE_NAME})
  set(DEB_DSC ${DEB_DIR}/${PACKAGE_NAME}_${DEB_VERSION}.dsc)
  set(DEB_FILE ${DEB_DIR}/${PACKAGE_NAME}_${DEB_VERSION}_${DEB_BUILD_ARCH}.deb)
  add_custom_target(debian_source
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DGIT=${GIT}
            -DARCHIVE=${SOURCE_ARCHIVE} -DNAME=${SOURCE_ARCHIVE_NAME}
            -DDEB_DIR=${DEB_DIR} -DDEB_VERSION=${DEB_VERSION}
            -DDPKG_BUILDPACKAGE=${DPKG_BUILDPACKAGE}
            -P ${PROJECT_SOURCE_DIR}/packaging/debian_source.cmake
    VERBATIM)
  add_dependencies(debian_source package_source)
  add_custom_target(deb
    COMMAND ${CMAKE_COMMAND} -E chdir ${DEB_TREE}
            ${DPKG_BUILDPACKAGE} --build=binary --no-sign
    VERBATIM)
  add_dependencies(deb debian_source)
  if(LINUX_TARBALLS)
    include(${PROJECT_SOURCE_DIR}/packaging/linux_tarballs.cmake)
  endif()
endif()
