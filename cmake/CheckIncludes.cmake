# cmake -D folder=<folder> -D folders=<file> -D stamp=<file> [-D root=<folder>] -P CheckIncludes.cmake
#
# Checks what the C and C++ files of one folder include, and touches the stamp if it is all allowed. Includes point one
# way, each layer using only those to its right:
#
#   src/kavrin -> src/subtitileenc, src/profile, src/quenta -> src/dependency/varnebased -> platform -> include
#
# A file may include its own layer's headers and those of lower layers, but not those of a sibling of the same rank.
# A folder's detail/ holds what its public headers keep hidden, and only that folder and those below it may include it.
# Outside platform/, nothing but the C and C++ standard libraries comes from the system: the operating system, FFmpeg,
# Matroska and Tesseract are reached through platform/ alone, so that another of them changes platform/ and no more.
#
# `folders` is a script that sets kavrin_folder_<name> to the folder, relative to `root`, that an include
# "<name>/<header>" names. `root` is the top of the source tree; by default the folder above this script's.
cmake_minimum_required(VERSION 3.25)

set(layers include platform src/dependency/varnebased "src/subtitileenc src/profile src/quenta" src/kavrin)

set(standard_headers
  # C++20
  algorithm any array atomic barrier bit bitset charconv chrono codecvt compare complex concepts condition_variable
  coroutine deque exception execution filesystem format forward_list fstream functional future initializer_list
  iomanip ios iosfwd iostream istream iterator latch limits list locale map memory memory_resource mutex new numbers
  numeric optional ostream queue random ranges ratio regex scoped_allocator semaphore set shared_mutex source_location
  span sstream stack stdexcept stop_token streambuf string string_view strstream syncstream system_error thread tuple
  type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant vector version
  cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp csignal cstdarg cstddef cstdint cstdio
  cstdlib cstring ctime cuchar cwchar cwctype
  # C17, which the public headers use so that a host may be written in C
  assert.h complex.h ctype.h errno.h fenv.h float.h inttypes.h iso646.h limits.h locale.h math.h setjmp.h signal.h
  stdalign.h stdarg.h stdatomic.h stdbool.h stddef.h stdint.h stdio.h stdlib.h stdnoreturn.h string.h tgmath.h
  threads.h time.h uchar.h wchar.h wctype.h)

if(NOT root)
  cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH root)
endif()
include(${folders})

# Sets <out>_layer to the folder of `layers` that holds `path`, and <out>_rank to that layer's place, or leaves both
# empty for a path outside them.
function(find_layer path out)
  set(rank 0)
  foreach(layer IN LISTS layers)
    string(REPLACE " " ";" siblings "${layer}")
    foreach(sibling IN LISTS siblings)
      cmake_path(IS_PREFIX sibling "${path}" NORMALIZE inside)
      if(inside)
        set(${out}_layer ${sibling} PARENT_SCOPE)
        set(${out}_rank ${rank} PARENT_SCOPE)
        return()
      endif()
    endforeach()
    math(EXPR rank "${rank} + 1")
  endforeach()
  set(${out}_layer "" PARENT_SCOPE)
  set(${out}_rank "" PARENT_SCOPE)
endfunction()

# Sets `out` to the file of this tree, relative to `root`, that a file in `from` reaches with the include `name`, as the
# compiler looks for it: beside the including file for quotes, then through the folder that the first part names.
function(resolve from name delimiter out)
  set(${out} "" PARENT_SCOPE)
  set(candidates)
  if(delimiter STREQUAL "\"")
    list(APPEND candidates "${from}/${name}")
  endif()
  string(REGEX MATCH "^[^/]+" first "${name}")
  if(DEFINED kavrin_folder_${first})
    string(REGEX REPLACE "^[^/]+" "${kavrin_folder_${first}}" named "${name}")
    list(APPEND candidates "${named}")
  endif()
  foreach(candidate IN LISTS candidates)
    cmake_path(NORMAL_PATH candidate)
    if(EXISTS ${root}/${candidate} AND NOT IS_DIRECTORY ${root}/${candidate})
      set(${out} ${candidate} PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

# Sets `out` to the folder whose detail/ holds `path`, or leaves it empty when no detail/ does.
function(detail_owner path out)
  string(FIND "${path}" "/detail/" at)
  if(at GREATER 0)
    string(SUBSTRING "${path}" 0 ${at} owner)
    set(${out} ${owner} PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

cmake_path(RELATIVE_PATH folder BASE_DIRECTORY ${root} OUTPUT_VARIABLE here)
find_layer(${here} here)
if(here_layer STREQUAL "")
  message(FATAL_ERROR "${here} is outside the layers that the include fence knows")
endif()

set(refusals)
file(GLOB sources LIST_DIRECTORIES false RELATIVE ${root} ${folder}/*.h ${folder}/*.hpp ${folder}/*.c ${folder}/*.cpp)
list(SORT sources)
foreach(source IN LISTS sources)
  # One list element a line. The characters that a list gives a meaning to cannot stand in an include that is allowed.
  file(READ ${root}/${source} text)
  string(REGEX REPLACE "[][;\\]" "_" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")

  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(NOT line MATCHES "^[ \t]*#[ \t]*include(_next)?")
      continue()
    endif()
    set(where "${source}:${number}: error:")
    if(NOT line MATCHES "^[ \t]*#[ \t]*include(_next)?[ \t]*([<\"])([^>\"]+)[>\"]")
      if(NOT here_layer STREQUAL "platform")
        string(STRIP "${line}" line)
        list(APPEND refusals "${where} \"${line}\" names its header through a macro, which the fence cannot check")
      endif()
      continue()
    endif()
    set(delimiter ${CMAKE_MATCH_2})
    set(name ${CMAKE_MATCH_3})
    if(delimiter STREQUAL "<")
      set(shown "<${name}>")
    else()
      set(shown "\"${name}\"")
    endif()

    resolve(${here} ${name} ${delimiter} reached)
    if(reached)
      find_layer(${reached} there)
      detail_owner(${reached} owner)
      if(owner)
        cmake_path(IS_PREFIX owner "${here}" NORMALIZE own)
      endif()
      if(there_layer STREQUAL "")
        list(APPEND refusals "${where} ${shown} reaches ${reached}, which is no part of the module")
      elseif(there_rank GREATER here_rank)
        list(APPEND refusals "${where} ${shown} reaches up from ${here_layer} to ${there_layer}")
      elseif(there_rank EQUAL here_rank AND NOT there_layer STREQUAL here_layer)
        list(APPEND refusals "${where} ${shown} reaches across from ${here_layer} to ${there_layer}")
      elseif(owner AND NOT own)
        list(APPEND refusals "${where} ${shown} reaches ${reached}, which is for ${owner} alone")
      endif()
    elseif(NOT here_layer STREQUAL "platform")
      list(FIND standard_headers "${name}" standard)
      if(NOT delimiter STREQUAL "<" OR (standard EQUAL -1 AND NOT name MATCHES "^experimental/[a-z_]+$"))
        list(APPEND refusals "${where} ${shown} is no header of Kavrin's nor of the C or C++ standard library")
      endif()
    endif()
  endforeach()
endforeach()

if(refusals)
  list(JOIN refusals "\n" refusals)
  message(NOTICE "${refusals}")
  message(FATAL_ERROR " The include fence refuses these. Includes point one way, src/kavrin -> src/subtitileenc,\n"
                      " src/profile, src/quenta -> src/dependency/varnebased -> platform -> include, only\n"
                      " platform/ includes the headers of the system, FFmpeg, Matroska and Tesseract, and a\n"
                      " folder's detail/ is for that folder alone.")
endif()
file(TOUCH ${stamp})
