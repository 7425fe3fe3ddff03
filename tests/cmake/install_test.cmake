# cmake -D build=<folder> -D source=<folder> -D work=<folder> -D compiler=<c++> -D flags=<flags> -D ffprobe=<file>
#       -P install_test.cmake
#
# Installs the build into an empty prefix, exports a generated clip with the installed kavrin-export, and builds and
# runs a host outside the tree that finds the installed package. Each program must take Kavrin's libraries from the
# prefix, not from the build.
cmake_minimum_required(VERSION 3.25)

# Runs a command and stops the test unless it succeeds. Sets <out>_output and <out>_errors.
function(run out)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command} failed (${result}):\n${output}\n${errors}")
  endif()
  set(${out}_output "${output}" PARENT_SCOPE)
  set(${out}_errors "${errors}" PARENT_SCOPE)
endfunction()

# Checks, from the loader's account in `trace`, that each of `libraries` was loaded, and from the prefix's bin/.
function(expect_loaded_from_prefix program trace libraries)
  foreach(library IN LISTS libraries)
    string(REGEX MATCHALL "calling init: [^\n]*/${library}\n" inits "${trace}")
    if(NOT inits STREQUAL "calling init: ${prefix}/bin/${library}\n")
      message(FATAL_ERROR "${program} should load ${library} from ${prefix}/bin alone, but loaded: ${inits}")
    endif()
  endforeach()
endfunction()

set(prefix ${work}/prefix)
file(REMOVE_RECURSE ${work})
run(install ${CMAKE_COMMAND} --install ${build} --prefix ${prefix})

# The folder that a host runs from, and no test double in it.
file(GLOB shipped RELATIVE ${prefix}/bin ${prefix}/bin/*)
list(SORT shipped)
set(expected kavrin-export libDorvel.so libLumtide.so libLumtideEngine.so libkavrin.so libostrel.so subpicture.bits)
if(NOT shipped STREQUAL expected)
  message(FATAL_ERROR "bin/ holds ${shipped}, not ${expected}")
endif()
file(GLOB headers RELATIVE ${source}/include ${source}/include/kavrin/*.h)
foreach(header IN LISTS headers)
  if(NOT EXISTS ${prefix}/include/${header})
    message(FATAL_ERROR "include/${header} is not installed")
  endif()
endforeach()

# An export through the installed host, whose Matroska writer is found beside it. Five seconds at 25 frames a second.
set(clip ${work}/generated.webm)
run(export ${CMAKE_COMMAND} -E env LD_DEBUG=libs ${prefix}/bin/kavrin-export ${source}/examples/webm.xml ${clip})
expect_loaded_from_prefix(kavrin-export "${export_errors}" "libkavrin.so;libostrel.so;libDorvel.so")
run(probe ${ffprobe} -v error -count_frames -show_entries stream=codec_type,nb_read_frames -of csv=p=0 ${clip})
if(NOT probe_output MATCHES "^video,125\naudio,[1-9][0-9]*\n$")
  message(FATAL_ERROR "The exported clip holds:\n${probe_output}")
endif()

# A host of its own, built against the installed package alone.
run(configure ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/outside_host -B ${work}/outside_host -G Ninja
    -D CMAKE_PREFIX_PATH=${prefix} -D CMAKE_CXX_COMPILER=${compiler} "-DCMAKE_CXX_FLAGS=${flags}")
run(build ${CMAKE_COMMAND} --build ${work}/outside_host)
run(host ${CMAKE_COMMAND} -E env LD_DEBUG=libs ${work}/outside_host/outside_host ${prefix}/bin/libkavrin.so)
expect_loaded_from_prefix(outside_host "${host_errors}" "libkavrin.so;libostrel.so")
if(NOT host_output MATCHES "^error 10021005: ")
  message(FATAL_ERROR "outside_host should report the module's failure, but printed: ${host_output}")
endif()
