# require_program(VARIABLE NAME PACKAGE): finds the program NAME, or stops
# the configuration with the Debian package that brings it.
function(require_program variable name package)
  find_program(${variable} ${name})
  if(NOT ${variable})
    message(FATAL_ERROR "${name} not found: install the Debian package ${package}")
  endif()
endfunction()
