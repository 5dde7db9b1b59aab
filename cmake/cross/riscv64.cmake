# Cross build of the tools for Debian's riscv64.
set(DEBIAN_ARCHITECTURE riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)
