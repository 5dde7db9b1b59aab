# What a build installs: the tools, their manuals and the licence, each where
# its kind of system expects it. On Windows the manuals are HTML, made only
# for a package (PACKAGING), since only mandoc renders them.
include(GNUInstallDirs)
set(PACKAGE_MAINTAINER "shifttools maintainers <maintainers@shifttools.example>"
    CACHE STRING "Maintainer named in the packages")
set(manuals pairshift listshift)
set(generated ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${generated})
set(package_files "")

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
  if(PACKAGING)
    require_program(MANDOC mandoc mandoc)
    foreach(manual ${manuals})
      set(page ${PROJECT_SOURCE_DIR}/man/${manual}.1)
      add_custom_command(OUTPUT ${generated}/${manual}.html
        COMMAND sh -c "\"$0\" -Thtml \"$1\" > \"$2\"" ${MANDOC} ${page}
                ${generated}/${manual}.html
        DEPENDS ${page} VERBATIM)
      list(APPEND package_files ${generated}/${manual}.html)
    endforeach()
    install(FILES ${package_files} DESTINATION .)
  endif()
else()
  install(TARGETS pairshift listshift RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # Stripped as dh_strip strips: without the compiler's notes either. The
  # bin folder may be absolute, and is then not below the prefix.
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      set(bin_dir \"${CMAKE_INSTALL_BINDIR}\")
      if(NOT IS_ABSOLUTE \"\${bin_dir}\")
        set(bin_dir \"\${CMAKE_INSTALL_PREFIX}/\${bin_dir}\")
      endif()
      foreach(tool pairshift listshift)
        execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
          --remove-section=.note \"\$ENV{DESTDIR}\${bin_dir}/\${tool}\"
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
