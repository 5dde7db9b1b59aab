# What a build installs: the tools, their manuals and the licence, each where
# its kind of system expects it. On Windows the manuals are HTML, made only
# for a package (PACKAGING), since only mandoc renders them.
include(GNUInstallDirs)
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
  # A stripped install drops the compiler's notes too, as dh_strip does.
  # Where the system has no objcopy (macOS, say), the tools are installed as
  # CMake's strip leaves them. The bin folder may be absolute, and is then
  # not below the prefix.
  install(CODE "
    set(objcopy \"${CMAKE_OBJCOPY}\")
    if(CMAKE_INSTALL_DO_STRIP AND NOT objcopy)
      message(STATUS \"No objcopy: the tools keep their .comment and .note sections\")
    elseif(CMAKE_INSTALL_DO_STRIP)
      set(bin_dir \"${CMAKE_INSTALL_BINDIR}\")
      if(NOT IS_ABSOLUTE \"\${bin_dir}\")
        set(bin_dir \"\${CMAKE_INSTALL_PREFIX}/\${bin_dir}\")
      endif()
      foreach(tool pairshift listshift)
        execute_process(COMMAND \"\${objcopy}\" --remove-section=.comment
          --remove-section=.note \"\$ENV{DESTDIR}\${bin_dir}/\${tool}\"
          COMMAND_ERROR_IS_FATAL ANY)
      endforeach()
    endif()")
  foreach(manual ${manuals})
    install(FILES ${PROJECT_SOURCE_DIR}/man/${manual}.1
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()
  # The licence, where a system's packages keep theirs. The Debian package
  # puts debian/copyright, which holds the same licence, in its place.
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
          DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
endif()
add_custom_target(package_files ALL DEPENDS ${package_files})
