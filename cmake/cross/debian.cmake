# Cross build for a Debian architecture with Debian's cross compiler
# (g++-TRIPLET), included by the toolchain file of each architecture, which
# sets DEBIAN_ARCHITECTURE first. Programs built for it run through its
# emulator (qemu-user-static), where one is needed.
include(${CMAKE_CURRENT_LIST_DIR}/architectures.cmake)
cross_architecture(${DEBIAN_ARCHITECTURE})

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${cross_processor})
set(CMAKE_CXX_COMPILER ${cross_triplet}-g++)
if(cross_emulator)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${cross_emulator})
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${cross_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

include(${CMAKE_CURRENT_LIST_DIR}/../require_compiler.cmake)
require_compiler(${CMAKE_CXX_COMPILER} g++-${cross_triplet})
