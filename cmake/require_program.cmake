# note_required_package(PACKAGE...): the Debian packages that this
# configuration asks for, found or not; the configuration writes them into
# required_packages.txt, which the check of .ci/packages compares with the
# workflow's line.
function(note_required_package)
  set_property(GLOBAL APPEND PROPERTY REQUIRED_PACKAGES ${ARGN})
endfunction()

# require_program(VARIABLE NAME PACKAGE [FOLDER]): finds the program NAME
# on PATH, or in FOLDER alone (Wine's loaders, the i386 loader), or fails
# the configuration naming the Debian package that brings it; a package of
# a foreign architecture (wine32:i386) needs that architecture first. The
# configuration goes on to its end, so that one run names every package
# that is missing (each once), and then stops before it writes a build.
function(require_program variable name package)
  note_required_package(${package})
  if(ARGC GREATER 3)
    find_program(${variable} ${name} PATHS ${ARGV3} NO_DEFAULT_PATH)
    set(program ${ARGV3}/${name})
  else()
    find_program(${variable} ${name})
    set(program ${name})
  endif()
  get_property(reported GLOBAL PROPERTY MISSING_PROGRAMS)
  if(NOT ${variable} AND NOT program IN_LIST reported)
    set_property(GLOBAL APPEND PROPERTY MISSING_PROGRAMS ${program})
    set(first "")
    if(package MATCHES ":([a-z0-9]+)$")
      set(first " (after dpkg --add-architecture ${CMAKE_MATCH_1})")
    endif()
    message(SEND_ERROR "${program} not found: install the Debian package ${package}${first}")
  endif()
endfunction()

# require_sanitizer_runtime(FLAG): a program built and linked with FLAG
# (-fsanitize=address,undefined, -fsanitize=fuzzer), or the configuration
# fails naming the runtime's Debian package: clang's own, of its version.
function(require_sanitizer_runtime flag)
  include(CheckCXXSourceCompiles)
  string(MAKE_C_IDENTIFIER "HAVE_RUNTIME${flag}" result)
  set(CMAKE_REQUIRED_FLAGS ${flag})
  set(CMAKE_REQUIRED_LINK_OPTIONS ${flag})
  set(CMAKE_REQUIRED_QUIET ON)
  if(flag MATCHES "fuzzer")
    set(CMAKE_REQUIRED_DEFINITIONS -DFUZZER) # libFuzzer brings main
  endif()
  string(REGEX MATCH "^[0-9]+" major "${CMAKE_CXX_COMPILER_VERSION}")
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(packages libclang-rt-${major}-dev)
  else()
    set(packages libasan${major} libubsan1)
  endif()
  note_required_package(${packages})
  check_cxx_source_compiles([[
#include <cstddef>
#include <cstdint>
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *, std::size_t) { return 0; }
#ifndef FUZZER
int main() { return 0; }
#endif
]] ${result})
  if(NOT ${result})
    list(JOIN packages " and " packages)
    message(SEND_ERROR "The runtime of ${flag} not found (a program with it does not link): "
            "install the Debian package ${packages}")
  endif()
endfunction()
