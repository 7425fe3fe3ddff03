# Everything that ships lands in this one folder, which works from wherever it is copied, and installs as bin/. The
# module finds its libraries and data files beside the executable, so whatever ships looks for the rest beside itself.
set(KAVRIN_BIN_DIR ${PROJECT_BINARY_DIR}/bin)
set(CMAKE_INSTALL_RPATH $ORIGIN)

# kavrin_library(<name> [SOURCES <file>...] [USES <target>...] [PRIVATE_USES <target>...])
#
# The current folder as a static library. Its headers are included as "<folder name>/<header>", through a view that
# holds this folder alone: a target sees the folders that it uses and no others, so a wrong include does not compile.
function(kavrin_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;USES;PRIVATE_USES")
  cmake_path(GET CMAKE_CURRENT_SOURCE_DIR FILENAME folder)
  set(view ${PROJECT_BINARY_DIR}/views/${name})
  file(MAKE_DIRECTORY ${view})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${view}/${folder} SYMBOLIC)
  set_property(GLOBAL APPEND PROPERTY KAVRIN_VIEWS "${folder}=${CMAKE_CURRENT_SOURCE_DIR}")

  if(arg_SOURCES)
    add_library(${name} STATIC ${arg_SOURCES})
    target_link_libraries(${name} PUBLIC kavrin_api ${arg_USES} PRIVATE ${arg_PRIVATE_USES})
    set(scope PUBLIC)
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE kavrin_api ${arg_USES})
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope} ${view})
  add_dependencies(${name} include_fence)

  # An error raised in a header names the header's real place, not the view.
  file(RELATIVE_PATH place ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT place MATCHES "^\\.\\.")
    target_compile_options(${name} ${scope} -fmacro-prefix-map=${view}/${folder}/=${place}/)
  endif()
endfunction()

# kavrin_module(<name> SOURCES <file>... EXPORTS <symbol>... [USES <target>...] [DIRECTORY <folder>])
#
# lib<name>.so, which exports the named C symbols and nothing else. It ships and installs, unless DIRECTORY sends it
# elsewhere.
function(kavrin_module name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DIRECTORY" "SOURCES;EXPORTS;USES")
  if(NOT arg_DIRECTORY)
    set(arg_DIRECTORY ${KAVRIN_BIN_DIR})
  endif()
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}.map)
  file(CONFIGURE OUTPUT ${script} CONTENT "{ global: @arg_EXPORTS@; local: *; };\n" @ONLY)

  add_library(${name} SHARED ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE kavrin_api ${arg_USES})
  target_link_options(${name} PRIVATE LINKER:--version-script=${script})
  if(NOT KAVRIN_FUZZ)  # clang leaves the sanitizers' run time to the executable
    target_link_options(${name} PRIVATE LINKER:--no-undefined)
  endif()
  set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${arg_DIRECTORY} LINK_DEPENDS ${script})
  add_dependencies(${name} include_fence)
  if(arg_DIRECTORY STREQUAL KAVRIN_BIN_DIR)
    install(TARGETS ${name} LIBRARY DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endfunction()

# kavrin_test(<name> SOURCES <file>... [USES <target>...] [NEEDS <target>...])
#
# A GoogleTest program in the current build folder. NEEDS names what it loads or starts at run time.
function(kavrin_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;USES;NEEDS")
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_USES} GTest::gmock GTest::gtest_main)
  add_dependencies(${name} include_fence)
  if(arg_NEEDS)
    add_dependencies(${name} ${arg_NEEDS})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES TIMEOUT 600)
endfunction()
