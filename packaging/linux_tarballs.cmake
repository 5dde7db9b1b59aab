# The release files for any Linux (LINUX_TARBALLS, a list of Debian
# architectures): the linux_tarballs target makes, from the source archive,
# shifttools-VERSION-linux-ARCHITECTURE.tar.gz of each in linux/
# (packaging/linux_tarball.sh), with its static tools, built with Debian's
# compiler for the architecture. windows_zips makes the two Windows ZIPs as
# the windows-package presets do, so that this one build holds every
# release file that SHA256SUMS sums. Included by packaging.cmake, on Linux.
include(ExternalProject)
include(${PROJECT_SOURCE_DIR}/cmake/cross/architectures.cmake)
require_program(TAR tar tar)
require_program(GZIP gzip gzip)
require_program(DPKG_QUERY dpkg-query dpkg)
set(LINUX_TARBALL_DIR ${PROJECT_BINARY_DIR}/linux)
file(MAKE_DIRECTORY ${LINUX_TARBALL_DIR})
add_custom_target(linux_tarballs)
foreach(architecture ${LINUX_TARBALLS})
  if(architecture STREQUAL DEB_BUILD_ARCH)
    set(toolchain -)
    require_program(CXX_${architecture} g++ g++)
    set(libc_package libc6-dev)
  else()
    cross_architecture(${architecture})
    set(toolchain ${architecture}.cmake)
    require_program(CXX_${architecture} ${cross_triplet}-g++ g++-${cross_triplet})
    set(libc_package libc6-dev-${architecture}-cross)
  endif()
  # Static linking takes libc.a and libstdc++.a, which the compiler's
  # packages bring.
  note_required_package(${libc_package})
  execute_process(COMMAND ${DPKG_QUERY} -W -f=\${Status} ${libc_package}
                  OUTPUT_VARIABLE libc_status ERROR_QUIET)
  if(NOT libc_status MATCHES "install ok installed")
    message(SEND_ERROR "The C library of ${architecture} not found: install the Debian package ${libc_package}")
  endif()
  add_custom_target(linux_tarball_${architecture}
    COMMAND bash ${PROJECT_SOURCE_DIR}/packaging/linux_tarball.sh
            ${SOURCE_ARCHIVE} ${SOURCE_ARCHIVE_NAME} ${architecture} ${toolchain}
            ${libc_package} ${LINUX_TARBALL_DIR}
    VERBATIM)
  add_dependencies(linux_tarball_${architecture} package_source)
  add_dependencies(linux_tarballs linux_tarball_${architecture})
endforeach()

add_custom_target(windows_zips)
require_program(ZIP_PROGRAM zip zip)
require_program(MANDOC mandoc mandoc)
foreach(architecture x86_64 i686)
  string(REPLACE "_" "-" package_architecture ${architecture})
  require_program(MINGW_CXX_${architecture} ${architecture}-w64-mingw32-g++-posix
                  g++-mingw-w64-${package_architecture}-posix)
  ExternalProject_Add(windows_zip_${architecture}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    DOWNLOAD_COMMAND ""
    BINARY_DIR ${PROJECT_BINARY_DIR}/windows-zip-${architecture}
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-${architecture}.cmake
      -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DWARNINGS_AS_ERRORS=ON
      -DPACKAGING=ON
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target all zip
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    EXCLUDE_FROM_ALL ON)
  add_dependencies(windows_zips windows_zip_${architecture})
endforeach()
