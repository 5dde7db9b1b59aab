# The fault library, preloaded into a tool to make its identity calls fail
# or return late. Built without the tools' flags (no sanitizers, as it goes
# into tools built with or without them; no fortified headers, which define
# open inline), for the tools' own machine, as a cross build of them builds
# it too. Its main file is built without 64-bit offsets and times, as it
# defines open and open64 both; the other sees struct stat as the tools do.
add_library(fault_injection MODULE
  ${CMAKE_CURRENT_LIST_DIR}/fault_injection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fault_injection_time64.cpp)
# It needs no C++ library (no guards for its statics, and none linked in),
# which a 32-bit machine that runs the tools need not have.
target_compile_options(fault_injection PRIVATE -fno-threadsafe-statics)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/fault_injection_time64.cpp
  PROPERTIES COMPILE_DEFINITIONS "_FILE_OFFSET_BITS=64;_TIME_BITS=64")
target_link_options(fault_injection PRIVATE LINKER:--as-needed)
target_link_libraries(fault_injection PRIVATE warnings no_build_paths ${CMAKE_DL_LIBS})
set_target_properties(fault_injection PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)

# The probes of what a launcher or an emulator passes on to the tools, the
# signals (signal_probe.cpp) and the terminal behind /dev/tty
# (terminal_probe.cpp), built beside the fault library for the same
# machine, also without the C++ library.
foreach(probe signal_probe terminal_probe)
  add_executable(${probe} ${CMAKE_CURRENT_LIST_DIR}/${probe}.cpp)
  target_compile_options(${probe} PRIVATE -fno-exceptions -fno-threadsafe-statics)
  target_link_options(${probe} PRIVATE LINKER:--as-needed)
  target_link_libraries(${probe} PRIVATE warnings no_build_paths)
  set_target_properties(${probe} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)
endforeach()
