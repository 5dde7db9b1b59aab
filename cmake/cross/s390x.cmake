# Cross build of the tools for Debian's s390x.
set(DEBIAN_ARCHITECTURE s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)
