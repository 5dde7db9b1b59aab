# The flags that make two builds of one commit in two folders give the same
# bytes (on no_build_paths, which every binary of the build links), and the
# hardening that Debian builds its packages with (dpkg-buildflags, with
# bindnow and PIE), on tool_flags for the frame and the tools of an ELF
# platform. Each flag is tried on the compiler or linker at hand, not
# assumed from its name: Apple's linker, for one, has no -z relro.
add_library(no_build_paths INTERFACE)
target_link_libraries(tool_flags INTERFACE no_build_paths)
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  return()
endif()
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
include(CheckPIESupported)

# add_flag_if_works(NAME FLAG...): the flags on tool_flags, when the
# compiler takes them all.
function(add_flag_if_works name)
  check_cxx_compiler_flag("${ARGN}" ${name})
  if(${name})
    target_compile_options(tool_flags INTERFACE ${ARGN})
  endif()
endfunction()

# No folder of the build's in the binaries, and no date in a Windows one.
# The flag is tried with a path of no spaces: the probe passes its flags as
# one string, split at spaces.
# A map of the source folder already among the flags (dpkg-buildflags
# gives one) is not given twice.
check_cxx_compiler_flag(-ffile-prefix-map=/a=b HAVE_FILE_PREFIX_MAP)
if(HAVE_FILE_PREFIX_MAP)
  if(NOT " ${CMAKE_CXX_FLAGS} " MATCHES " -ffile-prefix-map=${PROJECT_SOURCE_DIR}=")
    target_compile_options(no_build_paths INTERFACE
      "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.")
  endif()
  target_compile_options(no_build_paths INTERFACE
    "-ffile-prefix-map=${PROJECT_BINARY_DIR}=.")
endif()
if(WIN32)
  check_linker_flag(CXX "LINKER:--no-insert-timestamp" HAVE_NO_TIMESTAMP)
  if(HAVE_NO_TIMESTAMP)
    target_link_options(no_build_paths INTERFACE LINKER:--no-insert-timestamp)
  endif()
  return()
endif()

# A distribution's build (HARDENING off) brings its own hardening flags.
if(NOT HARDENING)
  return()
endif()
string(REPLACE "-O3" "-O2" CMAKE_CXX_FLAGS_RELEASE "${CMAKE_CXX_FLAGS_RELEASE}")
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_flag_if_works(HAVE_STACK_PROTECTOR_STRONG -fstack-protector-strong)
add_flag_if_works(HAVE_FORMAT_SECURITY -Wformat -Werror=format-security)
add_flag_if_works(HAVE_CF_PROTECTION -fcf-protection)
# _FORTIFY_SOURCE needs the optimiser; the sanitizers and the fuzzer check
# the same calls their own way. A level given in CMAKE_CXX_FLAGS (3, say)
# is left as it is.
if(NOT SANITIZERS AND NOT BUILD_FUZZERS AND NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
  target_compile_definitions(tool_flags INTERFACE
    $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
endif()
check_linker_flag(CXX "LINKER:-z,relro" HAVE_RELRO)
check_linker_flag(CXX "LINKER:-z,now" HAVE_BIND_NOW)
if(HAVE_RELRO AND HAVE_BIND_NOW)
  target_link_options(tool_flags INTERFACE LINKER:-z,relro LINKER:-z,now)
endif()
