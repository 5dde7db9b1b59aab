# Cross build of the tools for Debian's mips64el.
set(DEBIAN_ARCHITECTURE mips64el)
include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)
