# The Debian architectures that the tools are cross-built for, each a list:
# the GNU triplet of Debian's cross compiler (g++-TRIPLET), CMake's name of
# the processor, the emulator that runs its programs here (none when the
# build machine runs them itself), what readelf calls its machine and its
# class, and the first Debian release that has it as a release
# architecture, whose archive holds what its package is built with.
set(cross_i386 i686-linux-gnu i686 "" "Intel 80386 (ELF32)" 12)
set(cross_armel arm-linux-gnueabi armv5te qemu-arm-static "ARM (ELF32)" 12)
set(cross_armhf arm-linux-gnueabihf armv7l qemu-arm-static "ARM (ELF32)" 12)
set(cross_arm64 aarch64-linux-gnu aarch64 qemu-aarch64-static "AArch64 (ELF64)" 12)
set(cross_mipsel mipsel-linux-gnu mipsel qemu-mipsel-static "MIPS R3000 (ELF32)" 12)
set(cross_mips64el mips64el-linux-gnuabi64 mips64el qemu-mips64el-static
    "MIPS R3000 (ELF64)" 12)
set(cross_ppc64el powerpc64le-linux-gnu ppc64le qemu-ppc64le-static
    "PowerPC64 (ELF64)" 12)
set(cross_riscv64 riscv64-linux-gnu riscv64 qemu-riscv64-static "RISC-V (ELF64)" 13)
set(cross_s390x s390x-linux-gnu s390x qemu-s390x-static "IBM S/390 (ELF64)" 12)
set(cross_architectures i386 armel armhf arm64 mipsel mips64el ppc64el riscv64 s390x)
# The emulator finds the architecture's loader and C library in the folder
# of Debian's cross compiler (libc6-ARCH-cross); the build machine runs
# i386 programs with libc6-i386.

# cross_architecture(ARCHITECTURE): sets cross_triplet, cross_processor,
# cross_emulator (a command, as a list, or empty), cross_machine and
# cross_first_release.
macro(cross_architecture architecture)
  if(NOT DEFINED cross_${architecture})
    string(JOIN ", " known ${cross_architectures})
    message(FATAL_ERROR "No cross build for the Debian architecture \"${architecture}\": ${known}")
  endif()
  list(GET cross_${architecture} 0 cross_triplet)
  list(GET cross_${architecture} 1 cross_processor)
  list(GET cross_${architecture} 2 cross_emulator)
  if(cross_emulator)
    set(cross_emulator ${cross_emulator} -L /usr/${cross_triplet})
  endif()
  list(GET cross_${architecture} 3 cross_machine)
  list(GET cross_${architecture} 4 cross_first_release)
endmacro()

# The code names of the Debian releases above, by number.
set(debian_codename_12 bookworm)
set(debian_codename_13 trixie)

# The Debian release of the build machine, as a number; sid, which has
# none, counts as the newest.
function(debian_release_number variable)
  set(number 99)
  if(EXISTS /etc/os-release)
    file(STRINGS /etc/os-release version REGEX "^VERSION_ID=")
    if(version MATCHES "^VERSION_ID=\"?([0-9]+)")
      set(number ${CMAKE_MATCH_1})
    endif()
  endif()
  set(${variable} ${number} PARENT_SCOPE)
endfunction()
