# require_compiler(NAME PACKAGE): stops the configuration, naming the Debian
# package, when the C++ compiler that a preset or a toolchain file names is
# missing, before CMake's own search fails without a word of the package.
# A compiler given by its full path is left to CMake.
function(require_compiler name package)
  if(name AND NOT IS_ABSOLUTE "${name}")
    set_property(GLOBAL APPEND PROPERTY REQUIRED_PACKAGES ${package})
    find_program(compiler_found ${name} NO_CACHE)
    if(NOT compiler_found)
      message(FATAL_ERROR "${name} not found: install the Debian package ${package}")
    endif()
  endif()
endfunction()
