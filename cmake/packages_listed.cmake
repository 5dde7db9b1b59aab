# cmake -DWORKFLOW=NAME -DREQUIRED=FILE -DLIST=.ci/packages -P packages_listed.cmake
cmake_minimum_required(VERSION 3.25)
# Each Debian package that the workflow's configuration asked for (FILE,
# one a line) is on the workflow's line of LIST, so that a machine that
# installs that line alone configures the workflow.
file(STRINGS ${LIST} line REGEX "^${WORKFLOW} ")
if(NOT line)
  message(FATAL_ERROR "${LIST} has no line for the workflow ${WORKFLOW}")
endif()
string(REPLACE " " ";" listed "${line}")
file(STRINGS ${REQUIRED} required)
set(missing "")
foreach(package IN LISTS required)
  if(NOT package IN_LIST listed)
    list(APPEND missing ${package})
  endif()
endforeach()
if(missing)
  list(JOIN missing " " missing)
  message(FATAL_ERROR "${LIST}: the line of ${WORKFLOW} lacks ${missing}, "
          "which its configuration asks for: add each to that line")
endif()
list(LENGTH required count)
message(STATUS "The line of ${WORKFLOW} lists all ${count} packages that its configuration asks for")
