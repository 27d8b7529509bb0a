# Included by the install script: keeps a record of what an install puts in
# place, for the uninstall target (cmake/uninstall.cmake). The record lists
# the root (DESTDIR and prefix), every file installed and every directory the
# install had to make; an install to the same root again keeps what the one
# before made. A cpack run installs into its own staging directory below
# the build and leaves the record alone.
#   zelvorin_record: the record's path; zelvorin_staging: cpack's staging
#   directory; zelvorin_install_dirs: the install's destinations, relative
#   to the prefix or absolute.

# Before the first file: which directories are to be made.
function(zelvorin_install_begin)
  set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
  string(FIND "${root}/" "${zelvorin_staging}" at)
  if(at EQUAL 0)
    set(zelvorin_recording OFF PARENT_SCOPE)
    return()
  endif()
  set(files "")
  set(made "")
  if(EXISTS "${zelvorin_record}")
    file(STRINGS "${zelvorin_record}" lines)
    list(GET lines 0 first)
    if(first STREQUAL "root ${root}")
      foreach(line ${lines})
        if(line MATCHES "^file (.*)$")
          list(APPEND files "${CMAKE_MATCH_1}")
        elseif(line MATCHES "^dir (.*)$")
          if(IS_DIRECTORY "${CMAKE_MATCH_1}")
            list(APPEND made "${CMAKE_MATCH_1}")
          endif()
        endif()
      endforeach()
    endif()
  endif()
  foreach(dir ${zelvorin_install_dirs})
    if(IS_ABSOLUTE "${dir}")
      set(dir "$ENV{DESTDIR}${dir}")
    else()
      set(dir "${root}/${dir}")
    endif()
    while(NOT EXISTS "${dir}")
      list(APPEND made "${dir}")
      get_filename_component(dir "${dir}" DIRECTORY)
    endwhile()
  endforeach()
  list(REMOVE_DUPLICATES made)
  set(zelvorin_recording ON PARENT_SCOPE)
  set(zelvorin_root "${root}" PARENT_SCOPE)
  set(zelvorin_old_files "${files}" PARENT_SCOPE)
  set(zelvorin_made "${made}" PARENT_SCOPE)
endfunction()

# After the last file: the record.
function(zelvorin_install_end)
  if(NOT zelvorin_recording)
    return()
  endif()
  # The install's own list names the files without DESTDIR.
  set(files ${zelvorin_old_files})
  foreach(file ${CMAKE_INSTALL_MANIFEST_FILES})
    list(APPEND files "$ENV{DESTDIR}${file}")
  endforeach()
  list(REMOVE_DUPLICATES files)
  set(text "root ${zelvorin_root}\n")
  foreach(file ${files})
    string(APPEND text "file ${file}\n")
  endforeach()
  foreach(dir ${zelvorin_made})
    string(APPEND text "dir ${dir}\n")
  endforeach()
  file(WRITE "${zelvorin_record}" "${text}")
endfunction()
