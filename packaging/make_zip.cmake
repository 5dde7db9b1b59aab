# Makes the ZIP of the Windows tools: what cmake --install makes, stripped,
# below one folder, every file dated with the epoch, in the order of their
# names, without the extra fields that would carry a build's own times, so
# that two builds of one commit give the same bytes. Run by the zip target:
#   cmake -DSOURCE_DIR=... -DBUILD_DIR=... -DGIT=... -DZIP_PROGRAM=...
#         -DZIP_NAME=... -DZIP_FILE=... -P make_zip.cmake
include(${CMAKE_CURRENT_LIST_DIR}/epoch.cmake)

set(work ${ZIP_FILE}.work)
file(REMOVE_RECURSE ${work} ${ZIP_FILE})
file(MAKE_DIRECTORY ${work})
# The strip of a Windows tool dates its header anew, with the epoch when it
# is given one.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${epoch}
          ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${work}/${ZIP_NAME} --strip
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
execute_process(
  COMMAND sh -c "cd \"$1\" && chmod -R u=rwX,go=rX \"$2\" && find \"$2\" -exec touch -h -d \"@$3\" {} + && find \"$2\" -type f | LC_ALL=C sort | TZ=UTC \"$4\" -X -q -@ \"$5\""
          sh ${work} ${ZIP_NAME} ${epoch} ${ZIP_PROGRAM} ${ZIP_FILE}
  COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE ${work})
message(STATUS "Windows ZIP: ${ZIP_FILE}")
