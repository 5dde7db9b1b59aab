# The Debian architectures that the tools are cross-built for, each a list:
# the GNU triplet of Debian's cross compiler (g++-TRIPLET), CMake's name of
# the processor, the emulator that runs its programs here (none when the
# build machine runs them itself), and what readelf calls its machine.
set(cross_i386 i686-linux-gnu i686 "" "Intel 80386")
set(cross_armhf arm-linux-gnueabihf armv7l qemu-arm-static "ARM")
set(cross_arm64 aarch64-linux-gnu aarch64 qemu-aarch64-static "AArch64")
set(cross_s390x s390x-linux-gnu s390x qemu-s390x-static "IBM S/390")
# The emulator finds the architecture's loader and C library in the folder
# of Debian's cross compiler (libc6-ARCH-cross); the build machine runs
# i386 programs with libc6-i386.

# cross_architecture(ARCHITECTURE): sets cross_triplet, cross_processor,
# cross_emulator (a command, as a list, or empty) and cross_machine.
macro(cross_architecture architecture)
  if(NOT DEFINED cross_${architecture})
    message(FATAL_ERROR "No cross build for the Debian architecture \"${architecture}\": i386, armhf, arm64 or s390x")
  endif()
  list(GET cross_${architecture} 0 cross_triplet)
  list(GET cross_${architecture} 1 cross_processor)
  list(GET cross_${architecture} 2 cross_emulator)
  if(cross_emulator)
    set(cross_emulator ${cross_emulator} -L /usr/${cross_triplet})
  endif()
  list(GET cross_${architecture} 3 cross_machine)
endmacro()
