# Cross build of the tools for Debian's armel.
set(DEBIAN_ARCHITECTURE armel)
include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)
