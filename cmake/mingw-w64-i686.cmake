# The Windows tools for 32-bit Windows (and 64-bit Windows, which runs them
# too), built with g++-mingw-w64-i686-posix.
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
