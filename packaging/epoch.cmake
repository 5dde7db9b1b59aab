# The date that every file of a package carries: SOURCE_DATE_EPOCH, or else
# the date of the last commit, or else that of CHANGELOG.md.
#   include(epoch.cmake) with SOURCE_DIR and GIT set; sets epoch
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(epoch STREQUAL "" AND GIT)
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} log -1 --format=%ct
    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(epoch STREQUAL "")
  file(TIMESTAMP ${SOURCE_DIR}/CHANGELOG.md epoch "%s" UTC)
endif()
