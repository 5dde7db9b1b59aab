# Cross build of the Windows tools with mingw-w64 for CMAKE_SYSTEM_PROCESSOR
# (x86_64 or i686, set by the toolchain file that includes this one), with
# the C and C++ runtimes linked statically so that the .exe files need
# nothing beside them. Debian's compiler for it is
# g++-mingw-w64-<processor, with - for _>-posix.
set(CMAKE_SYSTEM_NAME Windows)
set(triple ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32)
string(REPLACE "_" "-" mingw_package g++-mingw-w64-${CMAKE_SYSTEM_PROCESSOR}-posix)

set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

include(${CMAKE_CURRENT_LIST_DIR}/require_compiler.cmake)
require_compiler(${CMAKE_CXX_COMPILER} ${mingw_package})

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
