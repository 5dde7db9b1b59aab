# The fault library, preloaded into a tool to make its identity calls fail
# or return late. Built without sanitizers, as it goes into tools built with
# or without them, and without 64-bit offsets, as it defines open and open64
# both; for the tools' own machine, as a cross build of them builds it too.
add_library(fault_injection MODULE ${CMAKE_CURRENT_LIST_DIR}/fault_injection.cpp)
# It defines open itself, which the fortified headers define inline.
target_compile_options(fault_injection PRIVATE -fno-sanitize=all -U_FORTIFY_SOURCE
                       -U_FILE_OFFSET_BITS -U_TIME_BITS)
target_link_options(fault_injection PRIVATE -fno-sanitize=all)
target_link_libraries(fault_injection PRIVATE ${CMAKE_DL_LIBS})
set_target_properties(fault_injection PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)
