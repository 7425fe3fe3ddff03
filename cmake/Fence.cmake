# The include fence: a step of the build that refuses an include that points the wrong way, or that reaches the system
# from outside platform/, before anything compiles. CheckIncludes.cmake holds the rules. Target visibility alone cannot
# enforce them: the system's include paths are open to every target.

# kavrin_include_fence()
#
# Makes the target include_fence, which checks each folder of include/, platform/ and src/ again when one of its files
# changes. Every target of kavrin_library, kavrin_module and kavrin_test waits for it. Call it once every library of
# those folders is defined.
function(kavrin_include_fence)
  set(fence ${PROJECT_BINARY_DIR}/fence)
  set(rules ${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake)

  # What "<name>/<header>" names, as the views of kavrin_library lay it out.
  set(folders "set(kavrin_folder_kavrin include/kavrin)\n")
  get_property(views GLOBAL PROPERTY KAVRIN_VIEWS)
  list(REMOVE_DUPLICATES views)
  foreach(view IN LISTS views)
    string(REPLACE "=" ";" view "${view}")
    list(GET view 0 name)
    list(GET view 1 folder)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${folder})
    if(NOT folder MATCHES "^(include|platform|src)/")
      continue()
    endif()
    if(DEFINED seen_${name})
      message(FATAL_ERROR "Both ${seen_${name}} and ${folder} would be included as \"${name}/\"")
    endif()
    set(seen_${name} ${folder})
    string(APPEND folders "set(kavrin_folder_${name} ${folder})\n")
  endforeach()
  file(CONFIGURE OUTPUT ${fence}/folders.cmake CONTENT "${folders}")

  set(patterns)
  foreach(top include platform src)
    foreach(extension h hpp c cpp)
      list(APPEND patterns ${PROJECT_SOURCE_DIR}/${top}/*.${extension})
    endforeach()
  endforeach()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR} ${patterns})

  set(stamps)
  set(checked)
  foreach(source IN LISTS sources)
    cmake_path(GET source PARENT_PATH folder)
    if(folder IN_LIST checked)
      continue()
    endif()
    list(APPEND checked ${folder})
    set(inside ${sources})
    list(FILTER inside INCLUDE REGEX "^${folder}/[^/]+$")
    list(TRANSFORM inside PREPEND ${PROJECT_SOURCE_DIR}/)

    set(stamp ${fence}/${folder}.checked)
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -D folder=${PROJECT_SOURCE_DIR}/${folder} -D folders=${fence}/folders.cmake
              -D stamp=${stamp} -P ${rules}
      DEPENDS ${inside} ${fence}/folders.cmake ${rules}
      COMMENT "Checking the includes of ${folder}"
      VERBATIM)
    list(APPEND stamps ${stamp})
  endforeach()
  add_custom_target(include_fence ALL DEPENDS ${stamps})
endfunction()
