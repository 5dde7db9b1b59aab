# The packages made of what a build installs (PACKAGING): on Linux the Debian
# package (the deb target, packaging/make_deb.cmake), from a mingw-w64 build
# the ZIP for Windows (the zip target, packaging/make_zip.cmake), and from
# either the source archive (the package_source target,
# packaging/source_archive.cmake). Each is made the same, byte for byte, by
# every build of one commit. Every program they need is asked for here, so
# that a missing one stops the configuration, not the package half made.
set(PACKAGE_NAME shifttools)
set(PACKAGE_SUMMARY "move positions and object lists in 16-bit binary data files")
set(PACKAGE_DESCRIPTION
    "Two small console tools that fix up binary data files of 16-bit words
stored high byte first. pairshift moves a position (an X and a Y word) by
160 and 112, forward or back; listshift moves the Y word of every record of
an object list by a signed offset. Both read their input once and write a
converted copy, leaving the input unchanged.")
find_program(GIT git)

set(SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(BUILD_DIR ${PROJECT_BINARY_DIR})

# add_package_target(TARGET SCRIPT VARIABLE...): the target that makes a
# package with packaging/SCRIPT.cmake once the tools are built, telling it
# the variables in a file of their own: the description spans lines, which
# a command line of the build cannot carry.
function(add_package_target target script)
  set(settings "")
  foreach(name ${ARGN})
    string(APPEND settings "set(${name} [==[${${name}}]==])\n")
  endforeach()
  set(settings_file ${generated}/${target}_settings.cmake)
  file(WRITE ${settings_file} "${settings}")
  add_custom_target(${target}
    COMMAND ${CMAKE_COMMAND} -DSETTINGS=${settings_file}
            -P ${PROJECT_SOURCE_DIR}/packaging/${script}.cmake
    VERBATIM)
  add_dependencies(${target} pairshift listshift package_files)
endfunction()

if(WIN32)
  require_program(ZIP_PROGRAM zip zip)
  set(ZIP_NAME ${PACKAGE_NAME}-${PROJECT_VERSION}-windows-${CMAKE_SYSTEM_PROCESSOR})
  set(ZIP_FILE ${PROJECT_BINARY_DIR}/${ZIP_NAME}.zip)
  add_package_target(zip make_zip
    SOURCE_DIR BUILD_DIR GIT ZIP_PROGRAM ZIP_NAME ZIP_FILE)
else()
  require_program(DPKG dpkg dpkg)
  require_program(DPKG_DEB dpkg-deb dpkg)
  require_program(DPKG_SHLIBDEPS dpkg-shlibdeps dpkg-dev)
  # A cross build's package is of the architecture that it is built for,
  # never of the build machine's, and its Depends comes from the libraries
  # of Debian's cross compiler for it.
  set(LIBRARY_DIRS "")
  if(DEBIAN_ARCHITECTURE)
    set(ARCHITECTURE ${DEBIAN_ARCHITECTURE})
    set(LIBRARY_DIRS /usr/${cross_triplet}/lib)
  elseif(CMAKE_CROSSCOMPILING)
    message(FATAL_ERROR "A cross build is packaged with a toolchain file of cmake/cross/, which names its Debian architecture")
  else()
    execute_process(COMMAND ${DPKG} --print-architecture
                    OUTPUT_VARIABLE ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
  set(packed_bin_dir ${CMAKE_INSTALL_BINDIR})
  if(NOT IS_ABSOLUTE ${packed_bin_dir})
    set(packed_bin_dir /usr/${packed_bin_dir})
  endif()
  set(TOOLS ${packed_bin_dir}/pairshift ${packed_bin_dir}/listshift)
  set(DEB_FILE ${PROJECT_BINARY_DIR}/${PACKAGE_NAME}_${PROJECT_VERSION}_${ARCHITECTURE}.deb)
  set(VERSION ${PROJECT_VERSION})
  set(MAINTAINER ${PACKAGE_MAINTAINER})
  set(SECTION utils)
  set(PACKAGE ${PACKAGE_NAME})
  set(SUMMARY ${PACKAGE_SUMMARY})
  set(DESCRIPTION ${PACKAGE_DESCRIPTION})
  add_package_target(deb make_deb
    SOURCE_DIR BUILD_DIR GIT DPKG_DEB DPKG_SHLIBDEPS ARCHITECTURE LIBRARY_DIRS
    TOOLS DEB_FILE PACKAGE VERSION MAINTAINER SECTION SUMMARY DESCRIPTION)
endif()

set(SOURCE_ARCHIVE_NAME ${PACKAGE_NAME}-${PROJECT_VERSION})
add_custom_target(package_source
  COMMAND ${CMAKE_COMMAND} -DGIT=${GIT} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
          -DNAME=${SOURCE_ARCHIVE_NAME}
          -DARCHIVE=${PROJECT_BINARY_DIR}/${SOURCE_ARCHIVE_NAME}.tar.gz
          -P ${PROJECT_SOURCE_DIR}/packaging/source_archive.cmake
  VERBATIM)
