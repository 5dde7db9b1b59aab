# Cross build of the tools for Debian's i386.
set(DEBIAN_ARCHITECTURE i386)
include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)
