# The flags that make two builds of one commit in two folders give the same
# bytes, and the hardening that Debian builds its packages with
# (dpkg-buildflags, with bindnow and PIE), for every build of the tools for
# an ELF platform. Each flag is tried on the compiler or linker at hand, not assumed
# from its name: Apple's linker, for one, has no -z relro.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  return()
endif()
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
include(CheckPIESupported)

# add_compile_option_if_works(NAME FLAG...): the flags, when the compiler
# takes them all.
function(add_compile_option_if_works name)
  check_cxx_compiler_flag("${ARGN}" ${name})
  if(${name})
    add_compile_options(${ARGN})
  endif()
endfunction()

# No folder of the build's in the binaries, and no date in a Windows one.
add_compile_option_if_works(HAVE_FILE_PREFIX_MAP
  -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
  -ffile-prefix-map=${PROJECT_BINARY_DIR}/=)
if(WIN32)
  check_linker_flag(CXX "LINKER:--no-insert-timestamp" HAVE_NO_TIMESTAMP)
  if(HAVE_NO_TIMESTAMP)
    add_link_options(LINKER:--no-insert-timestamp)
  endif()
  return()
endif()

string(REPLACE "-O3" "-O2" CMAKE_CXX_FLAGS_RELEASE "${CMAKE_CXX_FLAGS_RELEASE}")
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_option_if_works(HAVE_STACK_PROTECTOR_STRONG -fstack-protector-strong)
add_compile_option_if_works(HAVE_FORMAT_SECURITY -Wformat -Werror=format-security)
add_compile_option_if_works(HAVE_CF_PROTECTION -fcf-protection)
# _FORTIFY_SOURCE needs the optimiser; the sanitizers and the fuzzer check
# the same calls their own way.
if(NOT SANITIZERS AND NOT BUILD_FUZZERS)
  add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
endif()
check_linker_flag(CXX "LINKER:-z,relro" HAVE_RELRO)
check_linker_flag(CXX "LINKER:-z,now" HAVE_BIND_NOW)
if(HAVE_RELRO AND HAVE_BIND_NOW)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()

