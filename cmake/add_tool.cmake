# add_tool(name sources...): a tool's executable, its entry function linked
# with the frame by the caller; on Windows it carries the manifest that makes
# UTF-8 its code page.
function(add_tool name)
  add_executable(${name} ${ARGN})
  if(WIN32)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/frame/utf8.rc)
  endif()
endfunction()
