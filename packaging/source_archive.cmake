# Makes the source archive with git: exactly the files of the commit checked
# out, below one folder, each dated with the commit's date, and no name or
# date in the gzip header, so that two clones of a commit give the same
# bytes whatever their folders are called.
#   cmake -DGIT=... -DSOURCE_DIR=... -DNAME=... -DARCHIVE=... -P source_archive.cmake
if(NOT GIT)
  message(FATAL_ERROR "git not found: install the Debian package git")
endif()
execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --git-dir
                RESULT_VARIABLE not_a_checkout OUTPUT_QUIET ERROR_QUIET)
if(not_a_checkout)
  message(FATAL_ERROR "${SOURCE_DIR} is not a git checkout: the source archive is made from one")
endif()
execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} status --porcelain
                OUTPUT_VARIABLE changes)
if(changes)
  message(WARNING "Changes that are not committed are not in the source archive:\n${changes}")
endif()
execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} archive --format=tar.gz
                        --prefix=${NAME}/ --output=${ARCHIVE} HEAD
                COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "Source archive: ${ARCHIVE}")
