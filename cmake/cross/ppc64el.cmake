# Cross build of the tools for Debian's ppc64el.
set(DEBIAN_ARCHITECTURE ppc64el)
include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)
