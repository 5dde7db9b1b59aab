# add_tool(name sources...): a tool's executable, with the flags of the code
# we ship and the project's version (TOOL_VERSION), its entry function
# linked with the frame by the caller; on Windows it carries the manifest
# (frame/windows.manifest).
function(add_tool name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE tool_flags)
  # The usage names the version: a snapshot's is the one it leads to.
  target_compile_definitions(${name} PRIVATE TOOL_VERSION="${PROJECT_VERSION}")
  if(WIN32)
    set(resources ${PROJECT_SOURCE_DIR}/frame/windows.rc)
    target_sources(${name} PRIVATE ${resources})
    # The resource compiler tells no one what it includes.
    set_source_files_properties(${resources} PROPERTIES
      OBJECT_DEPENDS ${PROJECT_SOURCE_DIR}/frame/windows.manifest)
  endif()
endfunction()
