# Cross build of the Windows tools with mingw-w64 (Debian:
# g++-mingw-w64-x86-64-posix), with the C and C++ runtimes linked statically
# so that the .exe files need nothing beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triple x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

include(${CMAKE_CURRENT_LIST_DIR}/require_compiler.cmake)
require_compiler(${CMAKE_CXX_COMPILER} g++-mingw-w64-x86-64-posix)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
