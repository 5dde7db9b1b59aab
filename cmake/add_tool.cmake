# add_tool(name sources...): a tool's executable, its entry function linked
# with the frame by the caller; on Windows it carries the manifest
# (frame/windows.manifest).
function(add_tool name)
  add_executable(${name} ${ARGN})
  if(WIN32)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/frame/windows.rc)
  endif()
endfunction()
