# zelvorin_windows_resources(TARGET DESCRIPTION): on Windows, gives the
# program TARGET its version resource (the project's version, the product
# name, DESCRIPTION as its file description) and the application manifest
# (packaging/windows); elsewhere nothing.
function(zelvorin_windows_resources target description)
  if(NOT WIN32)
    return()
  endif()
  set(ZELVORIN_PROGRAM ${target})
  set(ZELVORIN_DESCRIPTION "${description}")
  set(ZELVORIN_MANIFEST ${PROJECT_SOURCE_DIR}/packaging/windows/zelvorin.manifest)
  file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE ZELVORIN_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
  set(rc ${CMAKE_BINARY_DIR}/resources/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  # A changed manifest rebuilds the resource.
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${ZELVORIN_MANIFEST})
endfunction()
