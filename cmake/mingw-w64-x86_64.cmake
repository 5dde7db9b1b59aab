# The Windows tools for 64-bit Windows (x64, and ARM64 through its emulation
# of x64), built with g++-mingw-w64-x86-64-posix.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
