# The packages (PACKAGING): from a mingw-w64 build the ZIP for Windows (the
# zip target, packaging/make_zip.cmake); on Linux the Debian package (the
# deb target), which dpkg-buildpackage builds from the source archive with
# debian/; and from either the source archive itself (the package_source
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
  # dpkg-buildpackage writes beside the tree it builds: the package of the
  # source archive unpacked in deb/, with its debug symbols (-dbgsym).
  set(DEB_DIR ${PROJECT_BINARY_DIR}/deb)
  set(DEB_FILE ${DEB_DIR}/${PACKAGE_NAME}_${PROJECT_VERSION}_${DEB_BUILD_ARCH}.deb)
  add_custom_target(deb
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${DEB_DIR}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${DEB_DIR}
    COMMAND ${CMAKE_COMMAND} -E chdir ${DEB_DIR} ${CMAKE_COMMAND} -E tar xf ${SOURCE_ARCHIVE}
    COMMAND ${CMAKE_COMMAND} -E chdir ${DEB_DIR}/${SOURCE_ARCHIVE_NAME}
            ${DPKG_BUILDPACKAGE} --build=binary --no-sign
    VERBATIM)
  add_dependencies(deb package_source)
endif()
