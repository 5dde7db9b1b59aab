# Cross build of the tools for Debian's mipsel.
set(DEBIAN_ARCHITECTURE mipsel)
include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)
