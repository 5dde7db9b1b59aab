# What a build installs, and the packages made of it: the tools, their
# manuals and the licence, each where its kind of package expects it. On
# Linux a Debian package (the package workflow); from a mingw-w64 build a
# ZIP for Windows (the windows-package workflow); from either, the source
# archive (the package_source target).
include(GNUInstallDirs)
set(PACKAGE_MAINTAINER "shifttools maintainers <maintainers@shifttools.example>"
    CACHE STRING "Maintainer named in the packages")
set(manuals pairshift listshift)
set(generated ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${generated})

if(WIN32)
  install(TARGETS pairshift listshift RUNTIME DESTINATION .)
  # Text files with CR LF, as a Windows editor expects them.
  foreach(text LICENSE:LICENSE.txt packaging/README-windows.txt:README.txt)
    string(REPLACE ":" ";" text ${text})
    list(GET text 0 source)
    list(GET text 1 target)
    file(READ ${PROJECT_SOURCE_DIR}/${source} contents)
    string(REPLACE "\n" "\r\n" contents "${contents}")
    file(WRITE ${generated}/${target} "${contents}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 ${PROJECT_SOURCE_DIR}/${source})
    install(FILES ${generated}/${target} DESTINATION .)
  endforeach()
  # The manuals as HTML, rendered from the same sources as the man pages.
  find_program(MANDOC mandoc REQUIRED)
  foreach(manual ${manuals})
    set(page ${PROJECT_SOURCE_DIR}/man/${manual}.1)
    add_custom_command(OUTPUT ${generated}/${manual}.html
      COMMAND sh -c "\"$0\" -Thtml \"$1\" > \"$2\"" ${MANDOC} ${page}
              ${generated}/${manual}.html
      DEPENDS ${page} VERBATIM)
    list(APPEND package_files ${generated}/${manual}.html)
  endforeach()
  install(FILES ${package_files} DESTINATION .)
else()
  install(TARGETS pairshift listshift RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # Stripped as dh_strip strips: without the compiler's notes either.
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      foreach(tool pairshift listshift)
        execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
          --remove-section=.note
          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${tool}\"
          COMMAND_ERROR_IS_FATAL ANY)
      endforeach()
    endif()")
  # gzip -9n: no name and no date inside, so that two builds agree.
  foreach(manual ${manuals})
    set(page ${PROJECT_SOURCE_DIR}/man/${manual}.1)
    add_custom_command(OUTPUT ${generated}/${manual}.1.gz
      COMMAND sh -c "gzip -9n -c \"$0\" > \"$1\"" ${page}
              ${generated}/${manual}.1.gz
      DEPENDS ${page} VERBATIM)
    list(APPEND package_files ${generated}/${manual}.1.gz)
    install(FILES ${generated}/${manual}.1.gz
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()
  set(changelog_script ${PROJECT_SOURCE_DIR}/packaging/debian_changelog.sh)
  add_custom_command(OUTPUT ${generated}/changelog.gz
    COMMAND sh -c "sh \"$0\" \"$1\" shifttools \"$2\" | gzip -9n > \"$3\""
            ${changelog_script} ${PROJECT_SOURCE_DIR}/CHANGELOG.md
            ${PACKAGE_MAINTAINER} ${generated}/changelog.gz
    DEPENDS ${changelog_script} ${PROJECT_SOURCE_DIR}/CHANGELOG.md VERBATIM)
  list(APPEND package_files ${generated}/changelog.gz)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright
                ${generated}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
add_custom_target(package_files ALL DEPENDS ${package_files})

set(CPACK_PACKAGE_NAME shifttools)
set(CPACK_PACKAGE_VENDOR "The shifttools authors")
set(CPACK_PACKAGE_CONTACT "${PACKAGE_MAINTAINER}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "move positions and object lists in 16-bit binary data files")
set(CPACK_PACKAGE_DESCRIPTION
    "Two small console tools that fix up binary data files of 16-bit words
stored high byte first. pairshift moves a position (an X and a Y word) by
160 and 112, forward or back; listshift moves the Y word of every record of
an object list by a signed offset. Both read their input once and write a
converted copy, leaving the input unchanged.")
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME
      shifttools-${PROJECT_VERSION}-windows-${CMAKE_SYSTEM_PROCESSOR})
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_SHIFTTOOLS_SOURCE_DIR ${PROJECT_SOURCE_DIR})
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/reproducible_deb.cmake)
endif()

# The source archive: what a build needs, and nothing of a build or of git.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME shifttools-${PROJECT_VERSION})
string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" source_dir
       "${PROJECT_SOURCE_DIR}")
set(CPACK_SOURCE_IGNORE_FILES "^${source_dir}/build/" "^${source_dir}/\\\\.git/"
    "^${source_dir}/\\\\.git$")
include(CPack)
